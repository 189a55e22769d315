#pragma once

#include <string>

namespace demo {

// A one-page PDF with a line of text, made at start so the repository ships no binary file.
std::string make_report_pdf(const std::string& text);

}  // namespace demo
