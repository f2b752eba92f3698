// String ids that every error-string module carries, with the same meaning in each language.
// Plain definitions: the resource scripts include this header too.
#pragma once

// A format text for the error service; the module's own code does not read it.
#define IDS_NUMBER_FORMAT 1
// The language tag: the last component of the module's registration key.
#define IDS_LANGUAGE_TAG 2
// A message that is its first insert alone.
#define IDS_FIRST_INSERT_ONLY 10

// Messages shared by the device components.
#define IDS_FUNCTION_FAILED 20
#define IDS_INVALID_INDEX 21
#define IDS_INVALID_PARAMETER_VALUE 22
#define IDS_NO_VARIABLE_DESCRIPTION 23
#define IDS_INVALID_POINTER_RETURNED 45
#define IDS_IF_DATA_INVALID_POINTER 63
