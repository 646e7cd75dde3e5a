#pragma once
// The source's capability table: 27 capability objects in a fixed order, each holding its TWAIN
// container in global memory and answering get, get-current, get-default, set and reset.
// Gets answer a new container the caller owns; failures of gets are thrown as TwainFailure,
// sets and resets answer a condition code (0 when the value was taken).

#include <functional>
#include <memory>
#include <vector>

#include "netsource/core/CFix32.h"
#include "netsource/core/TwainContainers.h"

class CDSCaps {
public:
    static constexpr int kCount = 27;
    /// Entries from this index on answer the get messages only.
    static constexpr int kFirstGetOnly = 25;

    class CValue {
    public:
        CValue(TW_UINT16 cap, HGLOBAL container) : m_cap(cap), m_container(container) {}
        virtual ~CValue();
        CValue(const CValue&) = delete;
        CValue& operator=(const CValue&) = delete;

        /// Sets the default value again; answers Set's condition code (or the one a get threw).
        virtual TW_UINT16 Reset();
        /// Takes a value from the caller's container (which stays the caller's); answers 0 or a
        /// condition code. The base is read-only: TWCC_CAPUNSUPPORTED.
        virtual TW_UINT16 Set(TW_UINT16 conType, HGLOBAL container);
        virtual HGLOBAL GetDefault();
        virtual HGLOBAL GetCurrent();
        virtual HGLOBAL Get();
        /// The container type Get answers.
        virtual TW_UINT16 GetConType() const { return TWON_ONEVALUE; }

        TW_UINT16 Cap() const { return m_cap; }

    protected:
        TW_UINT16 m_cap;
        HGLOBAL m_container;
    };

    /// A stored one-value; `settable` false makes Set answer TWCC_CAPUNSUPPORTED.
    class COneValue : public CValue {
    public:
        COneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value, bool settable);
        TW_UINT16 Set(TW_UINT16 conType, HGLOBAL container) override;
        HGLOBAL GetDefault() override;
        HGLOBAL GetCurrent() override { return Get(); }
        HGLOBAL Get() override { return CopyContainer(m_container); }

    protected:
        TW_UINT16 m_itemType;
        TW_UINT32 m_default;
        bool m_settable;
    };

    /// A list of allowed values with a current and a default index.
    class CEnumeration : public CValue {
    public:
        CEnumeration(TW_UINT16 cap, const std::vector<TW_UINT16>& values, TW_UINT32 defaultIndex,
                     TW_UINT32 currentIndex, bool settable = true);
        TW_UINT16 Set(TW_UINT16 conType, HGLOBAL container) override;
        HGLOBAL GetDefault() override;
        HGLOBAL GetCurrent() override;
        HGLOBAL Get() override { return CopyContainer(m_container); }
        TW_UINT16 GetConType() const override { return TWON_ENUMERATION; }

    protected:
        bool m_settable;
    };

    /// A range of TW_FIX32 values; a set takes any value (no bounds or step check).
    class CRange : public CValue {
    public:
        CRange(TW_UINT16 cap, double minValue, double maxValue, double step, double defaultValue);
        TW_UINT16 Set(TW_UINT16 conType, HGLOBAL container) override;
        HGLOBAL GetDefault() override { return OneValueOfRange(m_container, true); }
        HGLOBAL GetCurrent() override { return OneValueOfRange(m_container, false); }
        HGLOBAL Get() override { return CopyContainer(m_container); }
        TW_UINT16 GetConType() const override { return TWON_RANGE; }
        /// The current value as the raw 32-bit TW_FIX32.
        TW_UINT32 Current() const;
        void SetCurrent(TW_UINT32 raw);

    private:
        /// True when the raw FIX32 lies within the bounds and on the step from the minimum.
        bool InRangeAndOnStep(TW_UINT32 raw) const;
    };

    /// `feederLoaded` answers CAP_FEEDERLOADED (whether another feeder page follows).
    explicit CDSCaps(std::function<bool()> feederLoaded);
    virtual ~CDSCaps() = default;

    /// Index of `cap` in the table, searched from the last entry down; throws TWCC_BADCAP.
    int GetIndex(TW_UINT16 cap) const;
    CValue& At(int index) { return *m_values[static_cast<size_t>(index)]; }

    /// Answers a DAT_CAPABILITY triplet: fills `capability` for the gets; answers 0 or the
    /// condition code of the failure. Gets that fail throw TwainFailure.
    TW_UINT16 Negotiate(TW_UINT16 msg, TW_CAPABILITY& capability);

    /// Current ICAP_PIXELTYPE (TWPT_BW, TWPT_GRAY or TWPT_RGB).
    TW_UINT16 PixelType();
    /// Sets ICAP_PIXELTYPE through its Set; answers the condition code.
    TW_UINT16 SetPixelType(TW_UINT16 pixelType);
    /// Current bit depth of `pixelType`'s list; throws TWCC_CAPSEQERROR when it has none.
    TW_UINT16 BitDepthOf(TW_UINT16 pixelType);
    /// Current ICAP_XRESOLUTION.
    CFix32 XResolution();
    void SetXResolution(CFix32 value);
    /// True when the current ICAP_PLANARCHUNKY is TWPC_PLANAR.
    bool IsPlanar();
    /// Current CAP_FEEDERENABLED.
    bool FeederEnabled();

private:
    std::vector<std::unique_ptr<CValue>> m_values;
};
