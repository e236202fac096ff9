#pragma once
#include <string>
#include <typeinfo>

// The readable C++ name of a type, for error messages.
std::string TypeName(const std::type_info& type);
