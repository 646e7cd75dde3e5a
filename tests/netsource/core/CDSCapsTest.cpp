// The capability table as an application negotiates it: gets, sets and resets through the
// DAT_CAPABILITY answer, with containers the test builds and reads like an application would.

#include "netsource/core/CDSCaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Container {
    HGLOBAL handle = nullptr;
    ~Container() {
        if (handle)
            GlobalFree(handle);
    }
};

TW_CAPABILITY capOf(TW_UINT16 cap, TW_UINT16 conType = TWON_DONTCARE16, HGLOBAL handle = nullptr) {
    TW_CAPABILITY c{};
    c.Cap = cap;
    c.ConType = conType;
    c.hContainer = handle;
    return c;
}

/// Runs a get and answers the container (owned by the returned object) and its type.
struct GetAnswer {
    TW_UINT16 code = 0;
    TW_UINT16 conType = 0;
    Container container;
};

void get(CDSCaps& caps, TW_UINT16 msg, TW_UINT16 cap, GetAnswer* answer) {
    TW_CAPABILITY c = capOf(cap);
    try {
        answer->code = caps.Negotiate(msg, c);
    } catch (const TwainFailure& failure) {
        answer->code = failure.code;
        return;
    }
    answer->conType = c.ConType;
    answer->container.handle = c.hContainer;
}

TW_UINT32 oneValueItem(HGLOBAL h, TW_UINT16* type) {
    GlobalPtrGuard lock(h);
    const auto* v = lock.As<TW_ONEVALUE>();
    *type = v->ItemType;
    return v->Item;
}

TW_UINT16 setOne(CDSCaps& caps, TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
    Container c;
    c.handle = CreateOneValue(type, &item);
    TW_CAPABILITY cap1 = capOf(cap, TWON_ONEVALUE, c.handle);
    return caps.Negotiate(MSG_SET, cap1);
}

TW_UINT32 currentOf(CDSCaps& caps, TW_UINT16 cap) {
    GetAnswer a;
    get(caps, MSG_GETCURRENT, cap, &a);
    EXPECT_EQ(a.code, TWCC_SUCCESS);
    EXPECT_EQ(a.conType, TWON_ONEVALUE);
    TW_UINT16 type = 0;
    return oneValueItem(a.container.handle, &type);
}

std::vector<TW_UINT16> enumItems(HGLOBAL h, TW_UINT32* current, TW_UINT32* def) {
    GlobalPtrGuard lock(h);
    const auto* e = lock.As<TW_ENUMERATION>();
    EXPECT_EQ(TW_UINT16{e->ItemType}, TWTY_UINT16);
    std::vector<TW_UINT16> items(e->NumItems);
    std::memcpy(items.data(), e->ItemList, items.size() * 2);
    *current = e->CurrentIndex;
    *def = e->DefaultIndex;
    return items;
}

class CDSCapsTest : public ::testing::Test {
protected:
    bool feederLoaded_ = false;
    CDSCaps caps_{[this] { return feederLoaded_; }};
};

TEST_F(CDSCapsTest, Fix32ConversionsRoundHalfAwayFromZero) {
    struct Row {
        const char* why;
        double value;
        TW_INT16 whole;
        TW_UINT16 frac;
    } rows[] = {
        {"1.8 rounds its fraction up", 1.8, 1, 52429},
        {"-0.5 is whole -1 plus one half", -0.5, -1, 32768},
        {"400 dpi has no fraction", 400.0, 400, 0},
        {"-100 brightness", -100.0, -100, 0},
        {"0.1 gamma step", 0.1, 0, 6554},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CFix32 f(row.value);
        EXPECT_EQ(f.Whole(), row.whole);
        EXPECT_EQ(f.Frac(), row.frac);
        EXPECT_NEAR(f.ToFloat(), row.value, 1.0 / 65536);
    }
    EXPECT_EQ(static_cast<int32_t>(CFix32(-0.5).Raw()), -32768);
    CFix32 sum = CFix32(TW_INT16{1}, TW_UINT16{40000}) + CFix32(TW_INT16{2}, TW_UINT16{30000});
    EXPECT_EQ(sum.Whole(), 4); // the fractions carry
    EXPECT_EQ(sum.Frac(), 70000 - 65536);
}

TEST_F(CDSCapsTest, ResolutionRangeAnswersLimitsAndTracksTheScan) {
    GetAnswer a;
    get(caps_, MSG_GET, ICAP_XRESOLUTION, &a);
    ASSERT_EQ(a.code, TWCC_SUCCESS);
    EXPECT_EQ(a.conType, TWON_RANGE);
    {
        GlobalPtrGuard lock(a.container.handle);
        TW_RANGE r; // a copy: fields of the packed record are not aligned
        std::memcpy(&r, lock.Get(), sizeof r);
        EXPECT_EQ(TW_UINT16{r.ItemType}, TWTY_FIX32);
        EXPECT_EQ(TW_UINT32{r.MinValue}, CFix32(4.0).Raw());
        EXPECT_EQ(TW_UINT32{r.MaxValue}, CFix32(800.0).Raw());
        EXPECT_EQ(TW_UINT32{r.StepSize}, CFix32(1.0).Raw());
        EXPECT_EQ(TW_UINT32{r.DefaultValue}, CFix32(400.0).Raw());
        EXPECT_EQ(TW_UINT32{r.CurrentValue}, CFix32(400.0).Raw());
    }
    caps_.SetXResolution(CFix32(300.0));
    EXPECT_EQ(currentOf(caps_, ICAP_XRESOLUTION), CFix32(300.0).Raw());
    EXPECT_EQ(caps_.XResolution().Whole(), 300);
}

TEST_F(CDSCapsTest, PixelTypeSelectsTheBitDepthList) {
    struct Row {
        const char* why;
        TW_UINT16 pixelType;
        std::vector<TW_UINT16> depths;
    } rows[] = {
        {"black and white has one bit only", TWPT_BW, {1}},
        {"grey offers 8 and 14 bits", TWPT_GRAY, {8, 14}},
        {"colour offers 24 and 42 bits", TWPT_RGB, {24, 42}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_EQ(setOne(caps_, ICAP_PIXELTYPE, TWTY_UINT16, row.pixelType), TWCC_SUCCESS);
        EXPECT_EQ(currentOf(caps_, ICAP_PIXELTYPE), row.pixelType);
        GetAnswer a;
        get(caps_, MSG_GET, ICAP_BITDEPTH, &a);
        ASSERT_EQ(a.code, TWCC_SUCCESS);
        EXPECT_EQ(a.conType, TWON_ENUMERATION);
        TW_UINT32 current = 9, def = 9;
        EXPECT_EQ(enumItems(a.container.handle, &current, &def), row.depths);
        EXPECT_EQ(current, 0u);
        EXPECT_EQ(caps_.BitDepthOf(row.pixelType), row.depths[0]);
    }
}

TEST_F(CDSCapsTest, EnumerationGetsAnswerListCurrentAndDefault) {
    GetAnswer a;
    get(caps_, MSG_GET, ICAP_PIXELTYPE, &a);
    TW_UINT32 current = 0, def = 9;
    EXPECT_EQ(enumItems(a.container.handle, &current, &def),
              (std::vector<TW_UINT16>{TWPT_BW, TWPT_GRAY, TWPT_RGB}));
    EXPECT_EQ(current, 2u); // colour until a scan says otherwise
    EXPECT_EQ(def, 0u);
    GetAnswer d;
    get(caps_, MSG_GETDEFAULT, ICAP_PIXELTYPE, &d);
    TW_UINT16 type = 0;
    EXPECT_EQ(oneValueItem(d.container.handle, &type), TWPT_BW);
    EXPECT_EQ(type, TWTY_UINT16);

    GetAnswer sizes;
    get(caps_, MSG_GET, ICAP_SUPPORTEDSIZES, &sizes);
    EXPECT_EQ(enumItems(sizes.container.handle, &current, &def),
              (std::vector<TW_UINT16>{TWSS_NONE, TWSS_A3, TWSS_A4LETTER, TWSS_JISB4, TWSS_B5LETTER}));
}

TEST_F(CDSCapsTest, SetsThatCannotBeTakenAreReportedAndChangeNothing) {
    Container rangeBox;
    rangeBox.handle = CreateRange(TWTY_FIX32, 0, 0, 0, CFix32(77.0).Raw());
    Container shortBox;
    shortBox.handle = GlobalAlloc(GHND, 1); // too small for any container
    Container hugeEnum;
    hugeEnum.handle = CreateEnumeration(TWTY_UINT16, 2, nullptr);
    {
        GlobalPtrGuard lock(hugeEnum.handle);
        lock.As<TW_ENUMERATION>()->NumItems = 0x40000000; // claims far more items than the block holds
    }
    struct Row {
        const char* why;
        TW_UINT16 cap;
        TW_UINT16 conType;
        HGLOBAL container;
        TW_UINT16 expected;
    };
    TW_UINT32 five = 5, gray = TWPT_GRAY;
    Container notInList, wrongType, bitOrder, gamma;
    notInList.handle = CreateOneValue(TWTY_UINT16, &five);
    wrongType.handle = CreateOneValue(TWTY_UINT32, &gray);
    bitOrder.handle = CreateOneValue(TWTY_UINT16, &five);
    gamma.handle = CreateOneValue(TWTY_UINT16, &five);
    Row rows[] = {
        {"pixel type 5 is not in the list", ICAP_PIXELTYPE, TWON_ONEVALUE, notInList.handle, TWCC_BADVALUE},
        {"item type differs from the list's", ICAP_PIXELTYPE, TWON_ONEVALUE, wrongType.handle, TWCC_BADVALUE},
        {"a range cannot set an enumeration", ICAP_PIXELTYPE, TWON_RANGE, rangeBox.handle, TWCC_BADVALUE},
        {"an enumeration claiming more items than it holds", ICAP_PIXELTYPE, TWON_ENUMERATION,
         hugeEnum.handle, TWCC_BADVALUE},
        {"a block too short for a one-value", ICAP_PIXELTYPE, TWON_ONEVALUE, shortBox.handle, TWCC_BADVALUE},
        {"bit order is read-only", ICAP_BITORDER, TWON_ONEVALUE, bitOrder.handle, TWCC_CAPUNSUPPORTED},
        {"a range takes only FIX32 one-values", ICAP_GAMMA, TWON_ONEVALUE, gamma.handle, TWCC_BADVALUE},
        {"supported caps answers gets only", CAP_SUPPORTEDCAPS, TWON_ONEVALUE, bitOrder.handle,
         TWCC_CAPUNSUPPORTED},
        {"enable-UI-only answers gets only", CAP_ENABLEDSUIONLY, TWON_ONEVALUE, bitOrder.handle,
         TWCC_CAPUNSUPPORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TW_CAPABILITY c = capOf(row.cap, row.conType, row.container);
        EXPECT_EQ(caps_.Negotiate(MSG_SET, c), row.expected);
    }
    EXPECT_EQ(currentOf(caps_, ICAP_PIXELTYPE), TWPT_RGB);
    EXPECT_EQ(currentOf(caps_, ICAP_BITORDER), TWBO_MSBFIRST);
    EXPECT_EQ(currentOf(caps_, ICAP_GAMMA), CFix32(1.8).Raw());
}

TEST_F(CDSCapsTest, SetsFromOtherContainerKinds) {
    // An enumeration stands for its current item; a range for its current value.
    std::vector<TW_UINT16> items{TWPT_RGB, TWPT_GRAY};
    Container e;
    e.handle = CreateEnumeration(TWTY_UINT16, 2, items.data());
    {
        GlobalPtrGuard lock(e.handle);
        lock.As<TW_ENUMERATION>()->CurrentIndex = 1;
    }
    TW_CAPABILITY c = capOf(ICAP_PIXELTYPE, TWON_ENUMERATION, e.handle);
    EXPECT_EQ(caps_.Negotiate(MSG_SET, c), TWCC_SUCCESS);
    EXPECT_EQ(currentOf(caps_, ICAP_PIXELTYPE), TWPT_GRAY);

    Container r;
    r.handle = CreateRange(TWTY_FIX32, 0, 0, 0, CFix32(-42.0).Raw());
    TW_CAPABILITY rc = capOf(ICAP_CONTRAST, TWON_RANGE, r.handle);
    EXPECT_EQ(caps_.Negotiate(MSG_SET, rc), TWCC_SUCCESS);
    EXPECT_EQ(currentOf(caps_, ICAP_CONTRAST), CFix32(-42.0).Raw());
}

TEST_F(CDSCapsTest, ResetRestoresDefaults) {
    ASSERT_EQ(setOne(caps_, ICAP_BRIGHTNESS, TWTY_FIX32, CFix32(50.0).Raw()), TWCC_SUCCESS);
    ASSERT_EQ(currentOf(caps_, ICAP_BRIGHTNESS), CFix32(50.0).Raw());
    ASSERT_EQ(setOne(caps_, CAP_XFERCOUNT, TWTY_INT16, 3), TWCC_SUCCESS);
    ASSERT_EQ(setOne(caps_, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWCC_SUCCESS);
    for (TW_UINT16 cap : {ICAP_BRIGHTNESS, CAP_XFERCOUNT, ICAP_PIXELTYPE}) {
        TW_CAPABILITY c = capOf(cap);
        EXPECT_EQ(caps_.Negotiate(MSG_RESET, c), TWCC_SUCCESS) << cap;
    }
    EXPECT_EQ(currentOf(caps_, ICAP_BRIGHTNESS), 0u);
    EXPECT_EQ(currentOf(caps_, CAP_XFERCOUNT) & 0xFFFF, 0xFFFFu); // -1
    EXPECT_EQ(currentOf(caps_, ICAP_PIXELTYPE), TWPT_BW);         // the default, not the start value

    TW_CAPABILITY uiOnly = capOf(CAP_ENABLEDSUIONLY);
    EXPECT_EQ(caps_.Negotiate(MSG_RESET, uiOnly), TWCC_CAPUNSUPPORTED);
    TW_CAPABILITY unknown = capOf(ICAP_ROTATION);
    EXPECT_THROW(
        {
            try {
                caps_.Negotiate(MSG_RESET, unknown);
            } catch (const TwainFailure& f) {
                EXPECT_EQ(f.code, TWCC_BADCAP);
                throw;
            }
        },
        TwainFailure);
}

TEST_F(CDSCapsTest, GetsOfSpecialCapabilities) {
    struct Row {
        const char* why;
        TW_UINT16 msg;
        TW_UINT16 cap;
        TW_UINT16 code;
        TW_UINT32 item; // checked for one-value answers
    } rows[] = {
        {"physical width has no value", MSG_GET, ICAP_PHYSICALWIDTH, TWCC_BADVALUE, 0},
        {"physical height has no value", MSG_GETCURRENT, ICAP_PHYSICALHEIGHT, TWCC_BADVALUE, 0},
        {"auto feed needs the feeder enabled", MSG_GET, CAP_AUTOFEED, TWCC_CAPUNSUPPORTED, 0},
        {"device is always online", MSG_GET, CAP_DEVICEONLINE, TWCC_SUCCESS, TRUE},
        {"the dialog cannot be left out", MSG_GETCURRENT, CAP_UICONTROLLABLE, TWCC_SUCCESS, FALSE},
        {"feeder loaded asks the job", MSG_GET, CAP_FEEDERLOADED, TWCC_SUCCESS, FALSE},
        {"UI-only enabling is supported", MSG_GETDEFAULT, CAP_ENABLEDSUIONLY, TWCC_SUCCESS, TRUE},
        {"get-first is not answered", MSG_GETFIRST, ICAP_PIXELTYPE, TWCC_BADPROTOCOL, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        GetAnswer a;
        get(caps_, row.msg, row.cap, &a);
        EXPECT_EQ(a.code, row.code);
        if (row.code == TWCC_SUCCESS) {
            TW_UINT16 type = 0;
            EXPECT_EQ(oneValueItem(a.container.handle, &type) & 0xFFFF, row.item);
            EXPECT_EQ(type, TWTY_BOOL);
        }
    }
    feederLoaded_ = true;
    GetAnswer loaded;
    get(caps_, MSG_GET, CAP_FEEDERLOADED, &loaded);
    TW_UINT16 type = 0;
    EXPECT_EQ(oneValueItem(loaded.container.handle, &type) & 0xFFFF, TRUE);
}

TEST_F(CDSCapsTest, AutoFeedFollowsFeederEnabled) {
    EXPECT_EQ(setOne(caps_, CAP_AUTOFEED, TWTY_BOOL, TRUE), TWCC_CAPUNSUPPORTED);
    ASSERT_EQ(setOne(caps_, CAP_FEEDERENABLED, TWTY_BOOL, TRUE), TWCC_SUCCESS);
    EXPECT_EQ(currentOf(caps_, CAP_AUTOFEED) & 0xFFFF, FALSE);
    EXPECT_EQ(setOne(caps_, CAP_AUTOFEED, TWTY_BOOL, TRUE), TWCC_SUCCESS);
    EXPECT_EQ(currentOf(caps_, CAP_AUTOFEED) & 0xFFFF, TRUE);
}

TEST_F(CDSCapsTest, SupportedCapsListsTheNegotiableEntriesAsAnArray) {
    const std::vector<TW_UINT16> expected{
        CAP_XFERCOUNT,      ICAP_COMPRESSION,  ICAP_PIXELTYPE,    ICAP_UNITS,          ICAP_XFERMECH,
        ICAP_BITDEPTH,      ICAP_BITORDER,     ICAP_XRESOLUTION,  ICAP_YRESOLUTION,    ICAP_PHYSICALHEIGHT,
        ICAP_PHYSICALWIDTH, ICAP_PIXELFLAVOR,  ICAP_PLANARCHUNKY, ICAP_SUPPORTEDSIZES, CAP_AUTOFEED,
        CAP_DEVICEONLINE,   CAP_FEEDERENABLED, CAP_FEEDERLOADED,  ICAP_BRIGHTNESS,     ICAP_GAMMA,
        ICAP_HIGHLIGHT,     ICAP_SHADOW,       ICAP_CONTRAST,     ICAP_THRESHOLD,      CAP_UICONTROLLABLE};
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
        SCOPED_TRACE(msg);
        GetAnswer a;
        get(caps_, msg, CAP_SUPPORTEDCAPS, &a);
        ASSERT_EQ(a.code, TWCC_SUCCESS);
        EXPECT_EQ(a.conType, TWON_ARRAY);
        GlobalPtrGuard lock(a.container.handle);
        const auto* arr = lock.As<TW_ARRAY>();
        ASSERT_EQ(size_t{arr->NumItems}, expected.size());
        std::vector<TW_UINT16> ids(expected.size());
        std::memcpy(ids.data(), arr->ItemList, ids.size() * 2);
        EXPECT_EQ(ids, expected);
    }
}

TEST_F(CDSCapsTest, GetsLeaveNoMemoryBehind) {
    SIZE_T before = SdGlobalBlockCount();
    for (int i = 0; i < CDSCaps::kCount; ++i) {
        GetAnswer a;
        get(caps_, MSG_GET, caps_.At(i).Cap(), &a);
    }
    EXPECT_EQ(SdGlobalBlockCount(), before);
}

} // namespace
