// Text between this project and the Windows API: UTF-8 and the system's UTF-16, and the system's
// own words for an error.
#pragma once

#include <string>
#include <string_view>

#include "windows_api.h"

namespace quorvel::os {

// UTF-16 as UTF-8.
std::string Utf8(std::wstring_view text);

// Text in `code_page` (UTF-8 unless said otherwise) as UTF-16.
std::wstring Wide(std::string_view text, UINT code_page = CP_UTF8);

// The system's message for an error code, in UTF-8, without the line end and full stop it comes
// with; "error N" when the system has none.
std::string ErrorText(DWORD error);

}  // namespace quorvel::os
