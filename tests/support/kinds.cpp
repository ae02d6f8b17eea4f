/*
 * Gives each kind of input and output its name for messages, with the enumerator's value as index
 * into a table.
 */
#include "support/kinds.hpp"

namespace proc {

const char* name(Input in)
{
    // The order must match the enumerators' values: a new kind needs its name at the same
    // position.
    const char* const names[] = {
        "Terminal",        "TerminalAsDevTty",
        "Bytes",           "BytesHeldOpen",
        "Closed",          "DevNull",
        "Directory",       "File",
        "PipeWriteEnd",    "Socket",
        "PtyMaster",       "PtyMasterHungUp",
        "OtherSessionTty", "WriteOnlyTerminal",
    };
    return names[static_cast<int>(in)];
}

const char* name(Output out)
{
    const char* const names[] = {"Terminal", "Pipe", "FullPipe", "Closed", "DevFull", "BrokenPipe", "File"};
    return names[static_cast<int>(out)];
}

} // namespace proc
