/*
 * Renders a message as text by testing its body against a fixed list of types; the first match is
 * streamed, and a body of another type is shown by its type name.
 */
#include "shell/core/Message.h"

#include <cstdint>
#include <sstream>

#include "shell/core/TypeName.h"

namespace {

template <class T>
bool Append(std::ostringstream& os, const std::any& body) {
    // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the
    // exact type only, so an unsigned 5 prints as its type name and not as 5.
    if (const T* v = std::any_cast<T>(&body)) {
        if constexpr (std::is_same_v<T, bool>) os << (*v ? "true" : "false");
        else os << *v;
        return true;
    }
    return false;
}

}  // namespace

std::string Message::BodyText(const std::any& body) {
    if (!body.has_value()) return "null";
    std::ostringstream os;
    if (Append<std::string>(os, body) || Append<const char*>(os, body) || Append<bool>(os, body) ||
        Append<int>(os, body) || Append<int64_t>(os, body) || Append<double>(os, body) || Append<float>(os, body))
        return os.str();
    return TypeName(body.type());
}

std::string Message::ToString() const { return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body); }
