#ifndef KELMORA_HINTKIND_H
#define KELMORA_HINTKIND_H

// The kinds of transient hint (HintLayout::addHint, HintLabel). The values are
// what the hint code and the plug-ins pass as `kind`, so they stay ints.
namespace HintKind {
enum Kind : int {
    Information = 0, // blue
    Warning = 1, // orange
    Error = 2, // red, pulsing until taken back
    Note = 3, // white
};
} // namespace HintKind

#endif
