#pragma once

#include <exception>
#include <string>

namespace clearvane::ui {

// The readable type name of an exception object.
std::string exception_type_name(const std::exception& error);

// The calling thread's stack as far as the platform reports it, one frame a line;
// empty where no trace is available.
std::string current_stack_trace();

}  // namespace clearvane::ui
