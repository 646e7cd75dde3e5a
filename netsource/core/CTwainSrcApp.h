#pragma once
// The library's application object: the source's own identity, the one open data source, the
// condition code kept for the status request, and the dispatch of every triplet.

#include <memory>
#include <string>

#include "platform/twain/twain.h"

class CDataSource;

class CTwainSrcApp {
public:
    CTwainSrcApp();
    ~CTwainSrcApp();
    CTwainSrcApp(const CTwainSrcApp&) = delete;
    CTwainSrcApp& operator=(const CTwainSrcApp&) = delete;

    /// Fills the source identity and resets the condition code; false when the library cannot run.
    bool InitInstance();
    /// Answers one triplet; a TwainFailure thrown below becomes the condition code and
    /// TWRC_FAILURE.
    TW_UINT16 DsEntry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    TW_UINT16 ConditionCode() const { return m_nCondition; }
    /// The source's profile: the common application-data folder, "Lumora Hub" and the module's
    /// base name with ".INI" (folders created when missing); empty before InitInstance.
    static const std::string& ProfileName();
    const TW_IDENTITY& Identity() const { return m_Identity; }
    CDataSource* DataSource() const { return m_pDataSource.get(); }

private:
    TW_UINT16 Dispatch(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 ProcessEvent(TW_EVENT* event);
    TW_UINT16 OnIdentity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY* identity);
    TW_UINT16 OpenDS(pTW_IDENTITY origin, TW_IDENTITY* source);
    TW_UINT16 CloseDS();
    /// The open source when `origin` is the application that opened it; else TWCC_BADPROTOCOL.
    CDataSource& CheckCaller(pTW_IDENTITY origin);
    /// Fails with the sequence error, cancelling the source's job, while an event is in the
    /// dialog's hands or the dialog works a message (a disable or close asked from a loop under
    /// one of its handlers).
    void RefuseUnderTheDialog(CDataSource& source);

    TW_IDENTITY m_Identity{};
    std::unique_ptr<CDataSource> m_pDataSource;
    TW_UINT16 m_nCondition = TWCC_SUCCESS;
    int m_nEventsInHand = 0; // events being handled by the dialog, nested ones counted
};
