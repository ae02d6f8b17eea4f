// One key as terminals send it, scanned a byte at a time with no I/O: the
// caller reads a byte, feeds it, and stops when the key is complete or the
// rest of it does not come in time. The grammar:
//
//   key       = [ESC [ESC]] body | ESC ESC ESC
//   body      = ESC "[" "[" byte              the Linux console's F1 to F5
//             | ESC "[" {parameter} final     parameter: 0x20-0x3f but "$";
//                                             final: any other byte ("$" too)
//             | ESC "O" {digit} final         digit: 0x30-0x3f; final: any other
//             | character
//   character = a lead byte and the continuation bytes it announces, in UTF-8
//               (a byte that cannot continue it ends it, and is taken); one
//               byte otherwise
//
// where the optional ESCs before a body are Alt. A time-out ends the key
// wherever it stands: Escape alone, a sequence cut off, a character cut off.
#pragma once

namespace keypress {

enum class Encoding { one_byte, utf8 };

// The encoding of a locale that is named but not installed, by its name:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty
// (nullptr: unset) says UTF-8 or not.
Encoding encoding_by_name(const char* lc_all, const char* lc_ctype, const char* lang);

class KeyScanner {
public:
    explicit KeyScanner(Encoding encoding) : utf8_(encoding == Encoding::utf8) {}

    // Takes the next byte of the key; true when the key is complete with it.
    // Once it is, the scanner is not fed again. When the next byte does not
    // come in time, the key is complete as it stands.
    bool take(unsigned char byte);

private:
    enum class State {
        start,          // nothing taken
        escape,         // ESC: Alt, or a sequence, or Escape alone
        escape_escape,  // ESC ESC
        control,        // ESC [
        linux_console,  // ESC [ [
        parameters,     // ESC [ and a parameter byte or more
        single_shift,   // ESC O, and its digits
        character_rest, // a UTF-8 lead byte, waiting for `continuations_` more
    };

    // The first byte of a body or of a key: a character, or its lead byte.
    bool character(unsigned char byte);

    bool utf8_;
    State state_ = State::start;
    int continuations_ = 0;
};

} // namespace keypress
