// Setters of the bounds of a new-style range; each returns a changed copy.
#include <qcplugin/perfdata.h>

extern "C" {

qc_range set_range_start_int(qc_range r, long long value) {
	r.start.type = PD_TYPE_INT;
	r.start.pd_int = value;
	r.start_infinity = false;
	return r;
}

qc_range set_range_start_double(qc_range r, double value) {
	r.start.type = PD_TYPE_DOUBLE;
	r.start.pd_double = value;
	r.start_infinity = false;
	return r;
}

qc_range set_range_end_int(qc_range r, long long value) {
	r.end.type = PD_TYPE_INT;
	r.end.pd_int = value;
	r.end_infinity = false;
	return r;
}

qc_range set_range_end_double(qc_range r, double value) {
	r.end.type = PD_TYPE_DOUBLE;
	r.end.pd_double = value;
	r.end_infinity = false;
	return r;
}

} // extern "C"
