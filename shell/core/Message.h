#pragma once
#include <any>
#include <string>

#include "shell/core/IMessage.h"

class Message : public IMessage {
public:
    explicit Message(std::string name) : m_name(std::move(name)) {}
    Message(std::string name, std::any body) : m_name(std::move(name)), m_body(std::move(body)) {}
    Message(std::string name, std::any body, std::string type)
        : m_name(std::move(name)), m_type(std::move(type)), m_body(std::move(body)) {}

    const std::string& Name() const override { return m_name; }
    const std::any& Body() const override { return m_body; }
    void SetBody(std::any body) override { m_body = std::move(body); }
    const std::string& Type() const override { return m_type; }
    void SetType(std::string type) override { m_type = std::move(type); }
    // "Notification Name: <name>\nBody:<body text or null>"; the type is left out.
    std::string ToString() const override;

    // The text of a body: texts as they are, numbers and booleans in their usual form, "null"
    // for no body, and the type's name for anything else.
    static std::string BodyText(const std::any& body);

private:
    const std::string m_name;
    std::string m_type;
    std::any m_body;
};
