// The text of a value from another program, made UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 text stays as it is; text in Windows-1252 (and so ISO 8859-1), as
// older programs write it, is converted: the text itself when it is UTF-8,
// else `converted`.
std::string_view as_utf8(std::string_view text, std::string& converted);
// Text in the character set a vCard names, made UTF-8: UTF-8 and ASCII, the
// ISO 8859 sets, Windows-1250 to 1258, KOI8-R and KOI8-U, code pages 437,
// 850, 852 and 866 and Mac Roman. Nothing when the text is in a set not read
// here (Shift_JIS, GB 18030, Big5, EUC-KR...) and is not plain ASCII, which
// every such set writes alike: its bytes must not be taken for another set's.
std::optional<std::string> text_in_charset(std::string_view text, std::string_view charset);
