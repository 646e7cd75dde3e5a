/*
 * Answers TWAIN capability requests from a fixed-order table of polymorphic value objects.
 * Negotiate finds the entry by id, calls its virtual get, set or reset and labels the container
 * type for the caller. Stored entries keep their state inside their own global-memory container,
 * while bit depth, auto feed and the computed Booleans ask the table or a callback at the moment
 * of the request, so their answers can change when another capability does. The typed helpers at
 * the end read the same entries, and the dependent classes call back through them.
 */
#include "netsource/core/CDSCaps.h"

#include <cstring>
#include <deque>

// ---- base ---------------------------------------------------------------------------------------

CDSCaps::CValue::~CValue() {
    // Entries that compute their answers pass a null container and have nothing to free.
    if (m_container != nullptr)
        GlobalFree(m_container);
}

// Feeds GetDefault's container through the virtual Set, so a reset obeys the same checks as a set:
// a read-only one-value answers TWCC_CAPUNSUPPORTED here too. Set only borrows the container,
// which is why it is freed afterwards.
TW_UINT16 CDSCaps::CValue::Reset() {
    try {
        HGLOBAL defaults = GetDefault();
        TW_UINT16 code = Set(TWON_ONEVALUE, defaults);
        GlobalFree(defaults);
        return code;
    } catch (const TwainFailure& failure) {
        return failure.code;
    }
}

TW_UINT16 CDSCaps::CValue::Set(TW_UINT16, HGLOBAL) {
    return TWCC_CAPUNSUPPORTED;
}

// The base getters throw, so a plain CValue in the table is a known capability without a value:
// its gets fail with TWCC_BADVALUE instead of TWCC_BADCAP.
HGLOBAL CDSCaps::CValue::GetDefault() {
    throw TwainFailure{TWCC_BADVALUE};
}

HGLOBAL CDSCaps::CValue::GetCurrent() {
    throw TwainFailure{TWCC_BADVALUE};
}

HGLOBAL CDSCaps::CValue::Get() {
    throw TwainFailure{TWCC_BADVALUE};
}

// ---- one-value ----------------------------------------------------------------------------------

CDSCaps::COneValue::COneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value, bool settable)
    : CValue(cap, CreateOneValue(itemType, &value)), m_itemType(itemType), m_default(value),
      m_settable(settable) {}

TW_UINT16 CDSCaps::COneValue::Set(TW_UINT16 conType, HGLOBAL container) {
    if (!m_settable)
        return TWCC_CAPUNSUPPORTED;
    if (conType != TWON_ONEVALUE)
        return TWCC_BADVALUE;
    try {
        if (CheckContainer(container, TWON_ONEVALUE) != m_itemType)
            return TWCC_BADVALUE;
    } catch (const TwainFailure& failure) {
        return failure.code;
    }
    GlobalPtrGuard from(container), to(m_container);
    // The item follows the 16-bit ItemType, hence the offset of 2 on both sides. Only the item's
    // own size is copied, which is valid because the types were found equal above.
    std::memcpy(to.As<unsigned char>() + 2, from.As<const unsigned char>() + 2, TwainItemSize(m_itemType));
    return TWCC_SUCCESS;
}

HGLOBAL CDSCaps::COneValue::GetDefault() {
    return CreateOneValue(m_itemType, &m_default);
}

// ---- enumeration --------------------------------------------------------------------------------

CDSCaps::CEnumeration::CEnumeration(TW_UINT16 cap, const std::vector<TW_UINT16>& values,
                                    TW_UINT32 defaultIndex, TW_UINT32 currentIndex, bool settable)
    : CValue(cap, CreateEnumeration(TWTY_UINT16, static_cast<TW_UINT32>(values.size()), values.data())),
      m_settable(settable) {
    // The indices live in the container itself, so Get's copy carries them and Set only has to
    // rewrite CurrentIndex.
    GlobalPtrGuard lock(m_container);
    lock.As<TW_ENUMERATION>()->DefaultIndex = defaultIndex;
    lock.As<TW_ENUMERATION>()->CurrentIndex = currentIndex;
}

// Selects one of the listed values and never alters the list: a caller's enumeration contributes
// only its current item, not a narrowed choice. A value outside the list answers TWCC_BADVALUE and
// leaves the current index as it was.
TW_UINT16 CDSCaps::CEnumeration::Set(TW_UINT16 conType, HGLOBAL container) {
    if (!m_settable)
        return TWCC_CAPUNSUPPORTED;
    try {
        HGLOBAL owned = nullptr;
        HGLOBAL oneValue = container;
        if (conType == TWON_ENUMERATION) {
            // The caller's enumeration stands for its current item.
            GlobalPtrGuard lock(container);
            CheckContainer(container, TWON_ENUMERATION);
            owned = OneValueOfEnumItem(container, lock.As<TW_ENUMERATION>()->CurrentIndex);
            oneValue = owned;
        } else if (conType != TWON_ONEVALUE) {
            return TWCC_BADVALUE;
        }
        // Frees only the one-value made here; for a caller's one-value `owned` is null and the
        // deleter is not run. Declared before the guards below so that they are destroyed before
        // the memory is freed.
        std::unique_ptr<void, HGLOBAL (*)(HGLOBAL)> release(owned, GlobalFree);
        TW_UINT16 itemType = CheckContainer(oneValue, TWON_ONEVALUE);
        GlobalPtrGuard item(oneValue), list(m_container);
        auto* e = list.As<TW_ENUMERATION>();
        TW_UINT16 ownType = e->ItemType;
        if (itemType != ownType)
            return TWCC_BADVALUE;
        size_t size = TwainItemSize(ownType);
        // Counts down with an unsigned index: the test comes before the decrement takes effect, so
        // item 0 is still compared and an empty list is skipped. If a value were listed twice, the
        // higher index would win.
        for (TW_UINT32 i = e->NumItems; i-- > 0;) {
            if (std::memcmp(e->ItemList + i * size, item.As<const unsigned char>() + 2, size) == 0) {
                e->CurrentIndex = i;
                return TWCC_SUCCESS;
            }
        }
        return TWCC_BADVALUE;
    } catch (const TwainFailure& failure) {
        return failure.code;
    }
}

HGLOBAL CDSCaps::CEnumeration::GetDefault() {
    GlobalPtrGuard lock(m_container);
    TW_UINT32 index = lock.As<TW_ENUMERATION>()->DefaultIndex;
    return OneValueOfEnumItem(m_container, index);
}

HGLOBAL CDSCaps::CEnumeration::GetCurrent() {
    GlobalPtrGuard lock(m_container);
    TW_UINT32 index = lock.As<TW_ENUMERATION>()->CurrentIndex;
    return OneValueOfEnumItem(m_container, index);
}

// ---- range --------------------------------------------------------------------------------------

CDSCaps::CRange::CRange(TW_UINT16 cap, double minValue, double maxValue, double step, double defaultValue)
    : CValue(cap, CreateRange(TWTY_FIX32, CFix32(minValue).Raw(), CFix32(maxValue).Raw(), CFix32(step).Raw(),
                              CFix32(defaultValue).Raw())) {}

// Takes a FIX32 one-value, or just the CurrentValue of a FIX32 range; the caller's bounds and step
// are ignored. The raw value is stored as given, not rounded to the nearest step.
TW_UINT16 CDSCaps::CRange::Set(TW_UINT16 conType, HGLOBAL container) {
    try {
        TW_UINT32 value = 0;
        if (conType == TWON_ONEVALUE) {
            value = ReadFix32(container);
        } else if (conType == TWON_RANGE) {
            if (CheckContainer(container, TWON_RANGE) != TWTY_FIX32)
                return TWCC_BADVALUE;
            GlobalPtrGuard lock(container);
            value = lock.As<TW_RANGE>()->CurrentValue;
        } else {
            return TWCC_BADVALUE;
        }
        if (!InRangeAndOnStep(value))
            return TWCC_BADVALUE; // the old value stays in force
        SetCurrent(value);
        return TWCC_SUCCESS;
    } catch (const TwainFailure& failure) {
        return failure.code;
    }
}

bool CDSCaps::CRange::InRangeAndOnStep(TW_UINT32 raw) const {
    GlobalPtrGuard lock(m_container);
    const TW_RANGE* range = lock.As<TW_RANGE>();
    // FIX32 raw values are signed 16.16 numbers: compare and step in 1/65536 units.
    auto asUnits = [](TW_UINT32 r) { return static_cast<int64_t>(static_cast<int32_t>(r)); };
    // The sign extension matters for negative bounds: -100 is stored as 0xFF9C0000, which compared
    // unsigned would lie above +100; here it becomes -6553600.
    const int64_t value = asUnits(raw), low = asUnits(range->MinValue), high = asUnits(range->MaxValue),
                  step = asUnits(range->StepSize);
    if (value < low || value > high)
        return false;
    // The step of a FIX32 range is itself rounded to 1/65536 (0.1 is 6554 units), so a value
    // counts as on the step when it lies within half a step's rounding of a multiple.
    if (step <= 0)
        return true;
    const int64_t offset = value - low;
    const int64_t remainder = offset % step;
    // Each step may be off by half a unit, so the tolerance grows with the number of steps, plus
    // one unit for the rounding of the ends. For gamma (minimum and step 6554), raw 117965, about
    // 1.8, has offset 111411: 16 whole steps and remainder 6547. That is 7 units short of step 17,
    // and the slack is 17 / 2 + 1 = 9, so it is accepted.
    const int64_t slack = (offset / step + 1) / 2 + 1;
    return remainder <= slack || step - remainder <= slack;
}

TW_UINT32 CDSCaps::CRange::Current() const {
    GlobalPtrGuard lock(m_container);
    return lock.As<TW_RANGE>()->CurrentValue;
}

// Stores without any check. Set tests the value first, but CDSCaps::SetXResolution comes straight
// here, so its callers must pass a value that fits the range.
void CDSCaps::CRange::SetCurrent(TW_UINT32 raw) {
    GlobalPtrGuard lock(m_container);
    lock.As<TW_RANGE>()->CurrentValue = raw;
}

// ---- capabilities with behaviour of their own ---------------------------------------------------

namespace {

/// ICAP_BITDEPTH: one list per pixel type, answered for the current ICAP_PIXELTYPE; read-only.
class CBitDepth : public CDSCaps::CValue {
public:
    explicit CBitDepth(CDSCaps& table) : CValue(ICAP_BITDEPTH, nullptr), m_table(table) {
        // The position in m_lists is the pixel type's id: TWPT_BW is 0, TWPT_GRAY 1 and TWPT_RGB
        // 2. The lists are not settable and stay at index 0, so the current depths are 1, 8 and
        // 24.
        m_lists.emplace_back(ICAP_BITDEPTH, std::vector<TW_UINT16>{1}, 0, 0, false);
        m_lists.emplace_back(ICAP_BITDEPTH, std::vector<TW_UINT16>{8, 14}, 0, 0, false);
        m_lists.emplace_back(ICAP_BITDEPTH, std::vector<TW_UINT16>{24, 42}, 0, 0, false);
    }
    HGLOBAL Get() override { return ListOf(CurrentType()).Get(); }
    HGLOBAL GetCurrent() override { return ListOf(CurrentType()).GetCurrent(); }
    HGLOBAL GetDefault() override { return ListOf(CurrentType()).GetDefault(); }
    TW_UINT16 GetConType() const override { return TWON_ENUMERATION; }
    CDSCaps::CEnumeration& ListOf(TW_UINT16 pixelType) {
        if (pixelType >= m_lists.size())
            throw TwainFailure{TWCC_CAPSEQERROR};
        return m_lists[pixelType];
    }

private:
    // Any failure to read the pixel type is reported as a sequence error, since the depth depends
    // on that other capability.
    TW_UINT16 CurrentType() {
        try {
            return m_table.PixelType();
        } catch (const TwainFailure&) {
            throw TwainFailure{TWCC_CAPSEQERROR};
        }
    }
    // Only the reference is kept during construction; the table is still being filled then and
    // must not be queried yet.
    CDSCaps& m_table;
    // A deque, because CValue can be neither copied nor moved and a vector's emplace_back would
    // need to relocate its elements.
    std::deque<CDSCaps::CEnumeration> m_lists;
};

/// CAP_AUTOFEED: a settable Boolean that exists only while the feeder is enabled.
class CAutoFeed : public CDSCaps::COneValue {
public:
    explicit CAutoFeed(CDSCaps& table) : COneValue(CAP_AUTOFEED, TWTY_BOOL, FALSE, true), m_table(table) {}
    // Answers a code where the getters throw, following the convention for sets. The stored flag
    // is not cleared while the feeder is disabled, so it reappears once the feeder is enabled
    // again.
    TW_UINT16 Set(TW_UINT16 conType, HGLOBAL container) override {
        if (!m_table.FeederEnabled())
            return TWCC_CAPUNSUPPORTED;
        return COneValue::Set(conType, container);
    }
    HGLOBAL Get() override {
        RequireFeeder();
        return COneValue::Get();
    }
    HGLOBAL GetCurrent() override { return Get(); }
    HGLOBAL GetDefault() override {
        RequireFeeder();
        return COneValue::GetDefault();
    }

private:
    void RequireFeeder() {
        if (!m_table.FeederEnabled())
            throw TwainFailure{TWCC_CAPUNSUPPORTED};
    }
    CDSCaps& m_table;
};

/// A read-only Boolean whose every get answers the value of `answer` at that moment.
class CComputedBool : public CDSCaps::CValue {
public:
    CComputedBool(TW_UINT16 cap, std::function<bool()> answer)
        : CValue(cap, nullptr), m_answer(std::move(answer)) {}
    HGLOBAL Get() override {
        TW_UINT32 value = m_answer() ? TRUE : FALSE;
        return CreateOneValue(TWTY_BOOL, &value);
    }
    HGLOBAL GetCurrent() override { return Get(); }
    HGLOBAL GetDefault() override { return Get(); }

private:
    std::function<bool()> m_answer;
};

/// CAP_SUPPORTEDCAPS: the ids of the negotiable entries as an array; read-only.
class CSupportedCaps : public CDSCaps::CValue {
public:
    // The ids are copied into the container here, so entries added to the table later do not
    // appear in the answer.
    explicit CSupportedCaps(const std::vector<TW_UINT16>& ids)
        : CValue(CAP_SUPPORTEDCAPS,
                 CreateArray(TWTY_UINT16, static_cast<TW_UINT32>(ids.size()), ids.data())) {}
    HGLOBAL Get() override { return CopyContainer(m_container); }
    HGLOBAL GetCurrent() override { return Get(); }
    HGLOBAL GetDefault() override { return Get(); }
    TW_UINT16 GetConType() const override { return TWON_ARRAY; }
};

/// A range of FIX32 values with its bounds, step and default.
struct RangeRow {
    TW_UINT16 cap;
    double minValue, maxValue, step, defaultValue;
};

// The range capabilities' limits as the source's string table gives them.
constexpr RangeRow kRanges[] = {
    {ICAP_XRESOLUTION, 4, 800, 1, 400}, {ICAP_YRESOLUTION, 4, 800, 1, 400},
    {ICAP_BRIGHTNESS, -100, 100, 1, 0}, {ICAP_GAMMA, 0.1, 10.0, 0.1, 1.8},
    {ICAP_HIGHLIGHT, 1, 255, 1, 255},   {ICAP_SHADOW, 0, 254, 1, 0},
    {ICAP_CONTRAST, -100, 100, 1, 0},   {ICAP_THRESHOLD, 1, 254, 1, 127},
};

// Answers null for an id without a row in kRanges. The table's constructor dereferences every
// entry, so each range capability it adds needs a row.
std::unique_ptr<CDSCaps::CValue> makeRange(TW_UINT16 cap) {
    for (const RangeRow& row : kRanges)
        if (row.cap == cap)
            return std::make_unique<CDSCaps::CRange>(cap, row.minValue, row.maxValue, row.step,
                                                     row.defaultValue);
    return nullptr;
}

// The default is always the first value, whatever the current index, and the list is settable; a
// list of one value therefore accepts only that value.
std::unique_ptr<CDSCaps::CValue> makeEnum(TW_UINT16 cap, std::vector<TW_UINT16> values,
                                          TW_UINT32 current = 0) {
    return std::make_unique<CDSCaps::CEnumeration>(cap, values, 0, current);
}

} // namespace

// ---- the table ----------------------------------------------------------------------------------

CDSCaps::CDSCaps(std::function<bool()> feederLoaded) {
    auto oneValue = [](TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value, bool settable) {
        return std::make_unique<COneValue>(cap, type, value, settable);
    };
    // 0xFFFF as a TW_INT16 is -1, which in TWAIN means that the application takes any number of
    // images.
    m_values.push_back(oneValue(CAP_XFERCOUNT, TWTY_INT16, 0xFFFF, true));
    m_values.push_back(makeEnum(ICAP_COMPRESSION, {TWCP_NONE}));
    // Starts at index 2, TWPT_RGB, while the default index is 0, so a reset selects TWPT_BW.
    m_values.push_back(makeEnum(ICAP_PIXELTYPE, {TWPT_BW, TWPT_GRAY, TWPT_RGB}, 2));
    m_values.push_back(makeEnum(ICAP_UNITS, {TWUN_INCHES}));
    m_values.push_back(makeEnum(ICAP_XFERMECH, {TWSX_MEMORY}));
    m_values.push_back(std::make_unique<CBitDepth>(*this));
    m_values.push_back(oneValue(ICAP_BITORDER, TWTY_UINT16, TWBO_MSBFIRST, false));
    m_values.push_back(makeRange(ICAP_XRESOLUTION));
    m_values.push_back(makeRange(ICAP_YRESOLUTION));
    m_values.push_back(std::make_unique<CValue>(ICAP_PHYSICALHEIGHT, nullptr));
    m_values.push_back(std::make_unique<CValue>(ICAP_PHYSICALWIDTH, nullptr));
    m_values.push_back(makeEnum(ICAP_PIXELFLAVOR, {TWPF_CHOCOLATE}));
    m_values.push_back(makeEnum(ICAP_PLANARCHUNKY, {TWPC_CHUNKY}));
    m_values.push_back(
        makeEnum(ICAP_SUPPORTEDSIZES, {TWSS_NONE, TWSS_A3, TWSS_A4LETTER, TWSS_JISB4, TWSS_B5LETTER}));
    m_values.push_back(std::make_unique<CAutoFeed>(*this));
    m_values.push_back(std::make_unique<CComputedBool>(CAP_DEVICEONLINE, [] { return true; }));
    m_values.push_back(oneValue(CAP_FEEDERENABLED, TWTY_BOOL, FALSE, true));
    m_values.push_back(std::make_unique<CComputedBool>(CAP_FEEDERLOADED, std::move(feederLoaded)));
    for (TW_UINT16 cap :
         {ICAP_BRIGHTNESS, ICAP_GAMMA, ICAP_HIGHLIGHT, ICAP_SHADOW, ICAP_CONTRAST, ICAP_THRESHOLD})
        m_values.push_back(makeRange(cap));
    // The source cannot work without its dialog.
    m_values.push_back(std::make_unique<CComputedBool>(CAP_UICONTROLLABLE, [] { return false; }));
    // Collected after the 25 negotiable entries and before the last two, which therefore are
    // missing from the list. A new negotiable capability belongs above this point, and kCount and
    // kFirstGetOnly must grow with it.
    std::vector<TW_UINT16> ids;
    for (const auto& value : m_values)
        ids.push_back(value->Cap());
    m_values.push_back(std::make_unique<CSupportedCaps>(ids));
    m_values.push_back(oneValue(CAP_ENABLEDSUIONLY, TWTY_BOOL, TRUE, false));
}

// Relies on the constructor having added at least kCount entries, as the vector access is
// unchecked.
int CDSCaps::GetIndex(TW_UINT16 cap) const {
    for (int i = kCount - 1; i >= 0; --i)
        if (m_values[static_cast<size_t>(i)]->Cap() == cap)
            return i;
    throw TwainFailure{TWCC_BADCAP};
}

// The id is looked up before the message is examined, so an unknown capability throws TWCC_BADCAP
// even with an unsupported message. When a get throws, `capability` is left unchanged, because the
// container is assigned only after the call returns.
TW_UINT16 CDSCaps::Negotiate(TW_UINT16 msg, TW_CAPABILITY& capability) {
    CValue& value = At(GetIndex(capability.Cap));
    bool getOnly = GetIndex(capability.Cap) >= kFirstGetOnly;
    switch (msg) {
    case MSG_GET:
        capability.hContainer = value.Get();
        capability.ConType = value.GetConType();
        return TWCC_SUCCESS;
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
        capability.hContainer = msg == MSG_GETCURRENT ? value.GetCurrent() : value.GetDefault();
        // An array stays an array: labelling it a one-value would make the caller misread it.
        capability.ConType = value.GetConType() == TWON_ARRAY ? TWON_ARRAY : TWON_ONEVALUE;
        return TWCC_SUCCESS;
    case MSG_SET:
        if (getOnly)
            return TWCC_CAPUNSUPPORTED;
        return value.Set(capability.ConType, capability.hContainer);
    case MSG_RESET:
        if (getOnly)
            return TWCC_CAPUNSUPPORTED;
        return value.Reset();
    default:
        return TWCC_BADPROTOCOL;
    }
}

// GetCurrent hands over a new container, so this and the similar readers below free it after
// taking the value out.
TW_UINT16 CDSCaps::PixelType() {
    HGLOBAL current = At(GetIndex(ICAP_PIXELTYPE)).GetCurrent();
    TW_UINT16 type = ReadUInt16(current);
    GlobalFree(current);
    return type;
}

// Goes through Set, so a type outside the list answers TWCC_BADVALUE and the current one stays.
TW_UINT16 CDSCaps::SetPixelType(TW_UINT16 pixelType) {
    TW_UINT32 item = pixelType;
    HGLOBAL value = CreateOneValue(TWTY_UINT16, &item);
    TW_UINT16 code = At(GetIndex(ICAP_PIXELTYPE)).Set(TWON_ONEVALUE, value);
    GlobalFree(value);
    return code;
}

// Asks the list of the given type directly, without touching or depending on the current pixel
// type. The cast holds only while the constructor puts a CBitDepth under ICAP_BITDEPTH.
TW_UINT16 CDSCaps::BitDepthOf(TW_UINT16 pixelType) {
    auto& depth = static_cast<CBitDepth&>(At(GetIndex(ICAP_BITDEPTH)));
    HGLOBAL current = depth.ListOf(pixelType).GetCurrent();
    TW_UINT16 bits = ReadUInt16(current);
    GlobalFree(current);
    return bits;
}

// The cast requires the entry to be a CRange, as makeRange creates it.
CFix32 CDSCaps::XResolution() {
    return CFix32(static_cast<CRange&>(At(GetIndex(ICAP_XRESOLUTION))).Current());
}

void CDSCaps::SetXResolution(CFix32 value) {
    static_cast<CRange&>(At(GetIndex(ICAP_XRESOLUTION))).SetCurrent(value.Raw());
}

// The constructor lists only TWPC_CHUNKY, so this answers false unless TWPC_PLANAR is added to
// that list and selected.
bool CDSCaps::IsPlanar() {
    HGLOBAL current = At(GetIndex(ICAP_PLANARCHUNKY)).GetCurrent();
    TW_UINT16 value = ReadUInt16(current);
    GlobalFree(current);
    return value == TWPC_PLANAR;
}

// CAutoFeed asks this before each get and set. The entry starts as FALSE, so an application has to
// enable the feeder before it can negotiate CAP_AUTOFEED.
bool CDSCaps::FeederEnabled() {
    HGLOBAL current = At(GetIndex(CAP_FEEDERENABLED)).GetCurrent();
    TW_BOOL value = ReadBool(current);
    GlobalFree(current);
    return value != FALSE;
}
