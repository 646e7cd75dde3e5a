#pragma once
// An edit control holding a length in the main dialog's unit: it admits only numbers with the
// decimals the unit allows, rounds and prints by unit, converts to pixels at the dialog's
// resolution, clamps to a range with a message, and tells its owner about every change.

#include <string>

#include "platform/mfc/CEdit.h"

/// Length units inside the source; 4 stands for pixels where no dialog owns the field.
enum LengthUnit : int { kUnitMM = 0, kUnitInch = 1, kUnitPoint = 2, kUnitQ = 3, kUnitPixel = 4 };

/// What a length edit needs of the dialog that owns it.
class CLengthOwner {
public:
    virtual ~CLengthOwner() = default;
    virtual int GetUnit() const = 0;
    virtual int GetResolution() const = 0;
    virtual void OnLengthChanged(int controlId) = 0;
    virtual double GetClampedAreaValue(int controlId) = 0;
};

class CLengthEdit : public CEdit {
public:
    CLengthEdit() = default;
    void SetOwner(CLengthOwner* owner) { m_pOwner = owner; }

    /// The owner's unit, or pixels without an owner.
    int Unit() const;
    /// The owner's resolution, or 50 dots per inch without an owner.
    int Resolution() const;

    /// The text read as a number (empty reads 0), rounded by unit.
    double GetValue() const;
    void SetValue(double value);
    void SetValueInUnit(double value, int unit);
    /// The number in pixels at the resolution; `clamped` asks the owner for the clamped number.
    int GetPixels(bool clamped) const;
    /// Replaces a number outside minimum..maximum by the nearer bound and shows the range.
    void CheckRange(double maximum, double minimum, int unit);
    /// GetValue limited to the bounds (both rounded by unit first).
    double Clamp(double maximum, double minimum, int unit) const;

    /// mm, pt and Q to 0.1; inch to 0.01; pixels (and any other unit) to a whole number.
    static double RoundByUnit(double value, int unit);
    /// Rounds and prints: "%.1f", inch "%.3f", pixels "%.0f".
    static std::string FormatValue(double value, int unit);
    /// Length of the longest accepted start of `text`: digits, one "." after a digit (not for
    /// pixels), then one decimal (three for inch). Equal to the size when all is accepted.
    static size_t AcceptedLength(const std::string& text, int unit);
    /// The text as a number; empty or no number reads 0.
    static double ParseNumber(const std::string& text);

protected:
    void OnSetFocusReflect();
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnUpdateReflect();
    /// The typing check: keeps the text when accepted, else beeps and restores the last one.
    void CheckTyping();
    DECLARE_MESSAGE_MAP()

private:
    CLengthOwner* m_pOwner = nullptr;
    std::string m_strPrevious;
    bool m_bTyping = false;
};
