// The message table of Exception, in its stored order, and its lookup.
#include "Exception.h"

namespace {

struct MessageRow {
    const char* text;
    LONG id;
};

// Not in id order; a negative id ends the table and its text answers unknown ids.
const MessageRow messageTable[] = {
    {"Out of memory", 0},
    {"Array index out of bounds (%o, index: %o)", 1},
    {"No such element, exception from %o", 2},
    {"Win32API %o failed, error: #lasterror#", 3},
    {"Invalid parameter: %o", 5},
    {"Win32 API %o failed, error: #lasterror#, extra info: %o", 4},
    {"Invalid pointer at line %o in file %o", 6},
    {"Object not properly initialized, %o", 8},
    {"Array deserialization failed: Couldn't get runtime class for object class named '%o'", 9},
    {"File %o not found", 12},
    {"Deserialization failed: Couldn't get runtime class for '%o'", 10},
    {"Class \"%o\" doesn't support serialization", 11},
    {"Serialization of %o failed, invalid version. Expected %o, found %o", 13},
    {"Internal error: Requested string identifier not found", -1},
};

} // namespace

const char* Exception::MessageText(LONG id) {
    const MessageRow* row = messageTable;
    while (row->id != id && row->id >= 0)
        ++row;
    return row->text;
}
