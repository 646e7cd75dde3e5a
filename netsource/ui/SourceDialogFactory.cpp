// Links the source's core to its scan dialog: when a data source opens, it gets a CMainDlg that
// knows it. Compiled into the data source module itself, which hands it in as it starts.

#include <memory>

#include "netsource/core/CDataSource.h"
#include "netsource/core/SourceModule.h"
#include "netsource/ui/CMainDlg.h"

void InstallSourceModule() {
    CDataSource::SetDialogFactory([](CDataSource* source) -> std::unique_ptr<CScanDialogLink> {
        auto dialog = std::make_unique<CMainDlg>();
        dialog->SetDataSource(source);
        return dialog;
    });
}
