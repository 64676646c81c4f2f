#pragma once

// A type whose objects can be copied deeply through this interface.
//
// Clone hands back a new object on the heap that shares nothing the receiver
// owns; the caller owns it and converts it to the class it cloned. Objects
// are always destroyed through their own class, never through this interface,
// so the destructor is protected and need not be virtual.
class ICloneable {
public:
    [[nodiscard]] virtual ICloneable* Clone() const = 0;

protected:
    ICloneable() = default;
    ICloneable(const ICloneable&) = default;
    ICloneable& operator=(const ICloneable&) = default;
    ICloneable(ICloneable&&) = default;
    ICloneable& operator=(ICloneable&&) = default;
    ~ICloneable() = default;
};
