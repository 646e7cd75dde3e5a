/*
 * Keeps an edit control's text a valid length in the owner's unit and turns it into numbers and
 * pixels. A typed character passes through OnChar, whose base handling raises EN_UPDATE;
 * OnUpdateReflect then calls CheckTyping, which accepts the text or restores m_strPrevious and
 * tells the owner. Values written by SetValue skip that check, since m_bTyping is set only inside
 * OnChar. The unit and resolution are asked of the owner at each use, so they are not stored here.
 */
#include "netsource/ui/CLengthEdit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"

namespace {

constexpr unsigned kLengthRangeMessage = 453;

std::string editWindowText(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return std::string(text.GetString());
}

bool isLengthUnit(int unit) {
    return unit == kUnitMM || unit == kUnitInch || unit == kUnitPoint || unit == kUnitQ;
}

} // namespace

BEGIN_MESSAGE_MAP(CLengthEdit, CEdit)
ON_CONTROL_REFLECT(EN_SETFOCUS, &CLengthEdit::OnSetFocusReflect)
ON_WM_CHAR()
ON_CONTROL_REFLECT(EN_UPDATE, &CLengthEdit::OnUpdateReflect)
END_MESSAGE_MAP()

int CLengthEdit::Unit() const {
    return m_pOwner ? m_pOwner->GetUnit() : kUnitPixel;
}

int CLengthEdit::Resolution() const {
    return m_pOwner ? m_pOwner->GetResolution() : 50;
}

double CLengthEdit::RoundByUnit(double value, int unit) {
    switch (unit) {
    case kUnitMM:
    case kUnitPoint:
    case kUnitQ:
        return std::floor(value * 10.0 + 0.5) / 10.0;
    case kUnitInch:
        return std::floor(value * 100.0 + 0.5) / 100.0;
    default:
        return std::floor(value + 0.5);
    }
}

std::string CLengthEdit::FormatValue(double value, int unit) {
    const char* format = unit == kUnitInch ? "%.3f" : isLengthUnit(unit) ? "%.1f" : "%.0f";
    char text[64];
    std::snprintf(text, sizeof text, format, RoundByUnit(value, unit));
    return text;
}

// For mm, "12.34" returns 4, the index of the second decimal; "-5" and ".5" return 0 because a
// sign is refused and a point needs a digit before it.
size_t CLengthEdit::AcceptedLength(const std::string& text, int unit) {
    const size_t maxDecimals = unit == kUnitInch ? 3 : 1;
    bool digitSeen = false, pointSeen = false;
    size_t decimals = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (pointSeen && ++decimals > maxDecimals)
                return i;
            digitSeen = true;
        } else if (c == '.' && digitSeen && !pointSeen && isLengthUnit(unit)) {
            pointSeen = true;
        } else {
            return i;
        }
    }
    return text.size();
}

double CLengthEdit::ParseNumber(const std::string& text) {
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

double CLengthEdit::GetValue() const {
    return RoundByUnit(ParseNumber(editWindowText(*this)), Unit());
}

void CLengthEdit::SetValue(double value) {
    SetValueInUnit(value, Unit());
}

void CLengthEdit::SetValueInUnit(double value, int unit) {
    SetWindowText(FormatValue(value, unit).c_str());
}

int CLengthEdit::GetPixels(bool clamped) const {
    const int unit = Unit(), dpi = Resolution();
    double value = clamped && m_pOwner ? m_pOwner->GetClampedAreaValue(GetDlgCtrlID()) : GetValue();
    switch (unit) {
    case kUnitMM:
        return MMToPixel(value, dpi);
    case kUnitInch:
        return InchToPixel(value, dpi);
    case kUnitPoint:
        return PointToPixel(value, dpi);
    case kUnitQ:
        return QToPixel(value, dpi);
    default:
        // A negative number becomes 0 first; converted to unsigned as it stands, it would wrap to
        // a huge value.
        return ScalePixel(static_cast<unsigned>(std::max(0, static_cast<int>(value))), dpi, dpi);
    }
}

double CLengthEdit::Clamp(double maximum, double minimum, int unit) const {
    maximum = RoundByUnit(maximum, unit);
    minimum = RoundByUnit(minimum, unit);
    const double value = GetValue();
    return value > maximum ? maximum : value < minimum ? minimum : value;
}

void CLengthEdit::CheckRange(double maximum, double minimum, int unit) {
    maximum = RoundByUnit(maximum, unit);
    minimum = RoundByUnit(minimum, unit);
    const double value = GetValue();
    double bound;
    if (value > maximum)
        bound = maximum;
    else if (value < minimum)
        bound = minimum;
    else
        return;
    SetValueInUnit(bound, unit);
    // The message's two "%s" become the numbers in the unit's precision.
    std::string format = CSourceStrings::Get(kLengthRangeMessage);
    const std::string number = unit == kUnitInch ? "%.3f" : "%.1f";
    // The loop ends because the inserted number format contains no "%s" itself. The message must
    // name the minimum first and the maximum second, as the arguments below are passed in that
    // order.
    for (size_t at; (at = format.find("%s")) != std::string::npos;)
        format.replace(at, 2, number);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), minimum, maximum);
    ::MessageBoxA(GetParent() ? GetParent()->m_hWnd : nullptr, text, nullptr,
                  MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    // Writing the bound did not inform the owner. CheckTyping finds the text different from
    // m_strPrevious, remembers it and calls OnLengthChanged.
    CheckTyping();
}

void CLengthEdit::OnSetFocusReflect() {
    // The text at the moment of focus is what a refused first keystroke falls back to.
    m_strPrevious = editWindowText(*this);
}

void CLengthEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    m_bTyping = true;
    CEdit::OnChar(ch, repeat, flags);
    m_bTyping = false;
}

void CLengthEdit::OnUpdateReflect() {
    if (m_bTyping && ::GetFocus() == m_hWnd)
        CheckTyping();
}

void CLengthEdit::CheckTyping() {
    std::string text = editWindowText(*this);
    if (text == m_strPrevious)
        return;
    // A refused text is replaced by the last accepted one, and the steps below still run, so the
    // owner is told in this case too.
    if (AcceptedLength(text, Unit()) != text.size()) {
        ::MessageBeep(static_cast<UINT>(-1));
        text = m_strPrevious;
    }
    m_strPrevious = text;
    int start = 0, end = 0;
    // Writing the text resets the selection, so the caret is read before and put back after;
    // otherwise typing in the middle of a number would jump.
    GetSel(start, end);
    const bool typing = m_bTyping;
    m_bTyping = false; // writing the text back is no typing
    SetWindowText(text.c_str());
    m_bTyping = typing;
    SetSel(start, end);
    if (m_pOwner)
        m_pOwner->OnLengthChanged(GetDlgCtrlID());
}
