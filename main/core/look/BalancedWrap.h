#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextField.h"

namespace cv {

// Wrapping that leaves no word alone on a text's last line, as a typesetter balances a rag:
// the text is wrapped a little narrower where that takes a second word down without adding a
// line. Lines are broken greedily, word by word.
namespace BalancedWrap {

// Whether `text`, wrapped at `width`, leaves its last word alone on a line of its own.
bool leavesWordAlone(const mac::AttributedString& text, double width);
// The widest width up to `width` (and no narrower than 80 % of it) at which the text leaves no
// word alone and takes no more lines than at `width`; `width` itself when none does.
double width(const mac::AttributedString& text, double width);
// The same for a wrapping label `width` points wide: the label's width, its own margins kept.
double labelWidth(const mac::TextField& label, double width);

}  // namespace BalancedWrap

}  // namespace cv
