// Constructors of values and records.
#include <qcplugin/perfdata.h>

extern "C" {

// `type` must agree with the member that is set, since readers of the value go by it.
qc_perfdata_value qc_pd_int(long long value) {
	qc_perfdata_value made{};
	made.type = PD_TYPE_INT;
	made.pd_int = value;
	return made;
}

qc_perfdata_value qc_pd_double(double value) {
	qc_perfdata_value made{};
	made.type = PD_TYPE_DOUBLE;
	made.pd_double = value;
	return made;
}

qc_perfdata qc_pd_record(const char *label, qc_perfdata_value value, const char *uom) {
	// Starting from a zeroed record leaves thresholds, minimum and maximum marked absent. `label`
	// and `uom` are stored as pointers, so their texts must outlive the record.
	qc_perfdata record = perfdata_init();
	record.label = label;
	record.uom = uom;
	record.value = value;
	return record;
}

} // extern "C"
