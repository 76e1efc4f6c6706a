#pragma once
// The host's wild-card match: '*' any text, '?' one character, '#' a digit, '@' a letter, '.' a
// character that is neither, '~' in front negates, "[abc]" and "[~abc]" a class, ',' separates
// alternatives, '`' takes the next character as it is. Letters match ignoring case.

#include "host/base/tsstring.h"

bool tsutWcMatch(const TsString& text, const TsString& pattern);
