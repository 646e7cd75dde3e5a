// The server selection dialog: which fields the check boxes enable, the order of the checks on OK,
// and the restricted address fields.

#include <gtest/gtest.h>

#include <string>

#include "netsource/ui/CSelSrvDlg.h"
#include "platform/ui/ScriptedUser.h"
#include "resources/netsource/resource.h"

using sdui::ScriptedUser;

namespace {

// Test rows fill this by position, so the order of the members is part of the table's meaning: six
// texts, then the three flags. Reordering the strings would still compile but shift the values to
// other fields.
struct Fields {
    std::string server, proxy, port, login, password, userId;
    int useProxy = 0, proxyAuth = 0, authManaged = 0;
};

/// Runs the dialog with `fields`, presses OK once; answers the message shown ("" for none) and
/// whether the dialog closed with OK. A dialog left open is cancelled.
std::pair<std::string, INT_PTR> pressOk(const Fields& fields) {
    // The loops below read the whole transcript, so a message box left from an earlier row would
    // be taken for this one's.
    ScriptedUser::reset();
    CSelSrvDlg dialog;
    dialog.m_strServerAddress = fields.server.c_str();
    dialog.m_strProxyName = fields.proxy.c_str();
    dialog.m_strProxyPort = fields.port.c_str();
    dialog.m_strLoginName = fields.login.c_str();
    dialog.m_strPassword = fields.password.c_str();
    dialog.m_strUserId = fields.userId.c_str();
    dialog.m_bUseProxy = fields.useProxy;
    dialog.m_bUseProxyAuth = fields.proxyAuth;
    dialog.m_bAuthManaged = fields.authManaged;
    // Set up before DoModal, which does not return until the dialog closes; this handler is what
    // presses the buttons meanwhile.
    ScriptedUser::whenIdle(
        [](HWND d) {
            ScriptedUser::clickItem(d, IDOK);
            // A refusal shows its message and leaves the dialog open: the user gives up.
            for (const auto& entry : ScriptedUser::transcript())
                if (entry.kind == sdui::TranscriptEntry::Kind::MessageBox) {
                    // Cancel ends the modal loop, so a refused OK comes back as IDCANCEL. The
                    // break keeps it to one click even if several messages were recorded.
                    ScriptedUser::clickItem(d, IDCANCEL);
                    break;
                }
        },
        "ホスト選択");
    const INT_PTR result = dialog.DoModal();
    std::string message;
    // No break here: with more than one message box the last text is the one returned.
    for (const auto& entry : ScriptedUser::transcript())
        if (entry.kind == sdui::TranscriptEntry::Kind::MessageBox)
            message = entry.text;
    return {message, result};
}

TEST(ServerDialogTest, ChecksOnOkInTheirOrder) {
    // Each refused row leaves out one required value and fills the others its flags call for. The
    // second row sets proxyAuth with useProxy at 0 and expects no message, so the login check must
    // depend on both flags.
    struct Row {
        const char* why;
        Fields fields;
        std::string message;
    } rows[] = {
        {"no server", {"", "", "", "", "", "", 0, 0, 0}, "サーバのアドレスが入力されていません。"},
        {"proxy off: its fields are not checked", {"srv", "", "", "", "", "", 0, 1, 0}, ""},
        {"proxy on without a name",
         {"srv", "", "8080", "", "", "", 1, 0, 0},
         "プロキシサーバのアドレスが入力されていません。"},
        {"proxy on without a port",
         {"srv", "px", "", "", "", "", 1, 0, 0},
         "プロキシサーバのポート番号が入力されていません。"},
        {"proxy on, login off: login may be empty", {"srv", "px", "8080", "", "", "", 1, 0, 0}, ""},
        {"proxy login without a name",
         {"srv", "px", "8080", "", "pw", "", 1, 1, 0},
         "プロキシサーバでのユーザ認証のログイン名が入力されていません。"},
        {"proxy login without a password",
         {"srv", "px", "8080", "me", "", "", 1, 1, 0},
         "プロキシサーバでのユーザ認証のパスワードが入力されていません。"},
        {"managed authentication without a user id, after the proxy checks",
         {"srv", "", "", "", "", "", 0, 0, 1},
         "[認証管理する]を指定した場合は、UserIDの入力が必要です。"},
        {"everything given", {"srv", "px", "8080", "me", "pw", "id", 1, 1, 1}, ""},
    };
    for (const Row& row : rows) {
        // All rows share the same two expectations; the trace names the failing row.
        SCOPED_TRACE(row.why);
        auto [message, result] = pressOk(row.fields);
        EXPECT_EQ(message, row.message);
        // No expected message means OK closed the dialog; otherwise the handler's Cancel did.
        EXPECT_EQ(result, row.message.empty() ? IDOK : IDCANCEL);
    }
    ScriptedUser::reset();
}

TEST(ServerDialogTest, CheckBoxesEnableTheirFieldsAndAddressesRefuseSpaces) {
    ScriptedUser::reset();
    CSelSrvDlg dialog;
    dialog.m_strServerAddress = "srv";
    // Set at the end of the handler. Without it, a handler that never ran would skip its
    // expectations unnoticed.
    bool checked = false;
    ScriptedUser::whenIdle(
        [&checked](HWND d) {
            auto enabled = [d](int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; };
            EXPECT_FALSE(enabled(IDC_PROXY_NAME));
            EXPECT_FALSE(enabled(IDC_PROXY_AUTH));
            EXPECT_FALSE(enabled(IDC_USER_ID));
            // This click must come first: the proxy login box is itself disabled until the proxy
            // is switched on.
            ScriptedUser::clickItem(d, IDC_USE_PROXY);
            EXPECT_TRUE(enabled(IDC_PROXY_NAME));
            EXPECT_TRUE(enabled(IDC_PROXY_PORT));
            EXPECT_FALSE(enabled(IDC_LOGIN_NAME)); // until the proxy login is asked for
            ScriptedUser::clickItem(d, IDC_PROXY_AUTH);
            EXPECT_TRUE(enabled(IDC_LOGIN_NAME));
            EXPECT_TRUE(enabled(IDC_PASSWORD));
            ScriptedUser::clickItem(d, IDC_AUTH_MANAGED);
            EXPECT_TRUE(enabled(IDC_USER_ID));
            // A space typed into an address field is refused.
            HWND server = GetDlgItem(d, IDC_SERVER_ADDRESS);
            // Selecting the text makes the typing replace "srv" instead of adding to it.
            ScriptedUser::selectAll(server);
            // Only the space is dropped, not the whole input: "a b" leaves "ab".
            ScriptedUser::type(server, "a b");
            char text[32] = {};
            GetWindowTextA(server, text, sizeof text);
            EXPECT_STREQ(text, "ab");
            checked = true;
            ScriptedUser::clickItem(d, IDCANCEL);
        },
        "ホスト選択");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(checked);
    // The edit field held "ab" at Cancel, so "srv" here shows it was not copied back.
    EXPECT_STREQ(dialog.m_strServerAddress.GetString(), "srv"); // Cancel keeps the values given
    ScriptedUser::reset();
}

} // namespace
