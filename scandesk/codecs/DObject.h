#pragma once
// Common base of the codec objects (the CCITT encoders and the PDF writer's records): identity
// and a debug text.

class DObject {
public:
    DObject() = default;
    DObject(const DObject&) = delete;
    DObject& operator=(const DObject&) = delete;
    virtual ~DObject();

    /// 1 when `object` is this object, else 0.
    virtual int IsSame(const DObject* object) const;
    /// This object's address as "0x%08lX" in one static buffer that every call overwrites; "(null)"
    /// when called through a null object via DebugTextOf.
    virtual const char* DebugText() const;
    /// This object.
    virtual DObject* Self();

    /// DebugText of `object`, or "(null)" for none, in the same shared buffer.
    static const char* DebugTextOf(const DObject* object);
};
