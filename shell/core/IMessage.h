#pragma once
// A notification passed through the controller: a name, an optional body and an optional type.
#include <any>
#include <string>

class IMessage {
public:
    virtual ~IMessage() = default;
    virtual const std::string& Name() const = 0;
    virtual const std::any& Body() const = 0;
    virtual void SetBody(std::any body) = 0;
    virtual const std::string& Type() const = 0;  // empty when unset
    virtual void SetType(std::string type) = 0;
    virtual std::string ToString() const = 0;
};
