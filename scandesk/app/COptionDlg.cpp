/*
 * Assembles the settings sheet. All pages point at m_settings, which is declared before them and
 * therefore constructed before they take its address.
 */
#include "scandesk/app/COptionDlg.h"

#include "resources/scandesk/resource.h"
#include "scandesk/app/CScanAppDlg.h"

COptionDlg::COptionDlg(CScanAppDlg* parent)
    : CPropertySheet(IDS_OPTION_CAPTION, parent), m_general(&m_settings, parent), m_jpeg(&m_settings),
      m_pdf(&m_settings), m_highCompression(&m_settings) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
    AddPage(&m_general);
    AddPage(&m_jpeg);
    AddPage(&m_pdf);
    AddPage(&m_highCompression);
}
