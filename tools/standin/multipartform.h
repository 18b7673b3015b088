#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::standin {

// The text fields of a form, by name.
using FormFields = std::map<std::string, std::string>;

// The boundary parameter of a "multipart/form-data" content type; nothing for any other type.
std::optional<std::string> boundaryOf(std::string_view contentType);

// Reads a multipart/form-data body into its fields: parts opened by CR LF, two hyphens and the
// boundary, each with a Content-Disposition naming the field, and a closing delimiter ending in
// two hyphens. The CR LF before the first delimiter is optional. Nothing when the body is
// malformed: no closing delimiter, a part without a name, or a part without a blank line.
std::optional<FormFields> parseMultipartForm(std::string_view body, std::string_view boundary);

} // namespace morvane::standin
