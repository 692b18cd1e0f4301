// The text functions of the public enumerations are made from the lists that
// make the enumerations (QC_RANGE_FAULTS and the like, compiler.h):
//   switch (fault) { QC_RANGE_FAULTS(QC_ENUM_TEXT_CASE) }
// gives one case per enumerator, so an enumerator cannot lack its text.
#ifndef QCPLUGIN_INTERNAL_ENUM_TEXT_H
#define QCPLUGIN_INTERNAL_ENUM_TEXT_H

#define QC_ENUM_TEXT_CASE(name, value, text) \
	case name:                           \
		return text;

#endif
