// The about window: version, the note by language, the maker's addresses.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "info/frmabout.h"

using namespace vx;
using info::TFrmAbout;

namespace {

// The configuration file beside the test binary, for the time of a test.
struct ConfigFile {
    // Writes the given text to the configuration path when the fixture is built, before any window
    // reads it. A failed open is reported but does not stop the test.
    explicit ConfigFile(const QByteArray& text) {
        QFile f(QString::fromStdString(configFilePath()));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Removes the file when the fixture ends, so later tests see no configuration.
    ~ConfigFile() { QFile::remove(QString::fromStdString(configFilePath())); }
};

class About : public ::testing::Test {
protected:
    // Members are built in declaration order, so ui_ exists before scope_ takes it and cfg is
    // written last.
    ScriptedUi ui_;
    UiScope scope_{ui_};
    // The support address is padded with spaces and a tab, which the copy test expects trimmed
    // away.
    ConfigFile cfg{"[Web]\nsupport=  help@vornex.kz \t\nsales=sales@vornex.kz\n"};
};

}  // namespace

// For each language only the note changes. The version, the site label and the title ("О
// программе" in both languages) stay the same.
TEST_F(About, NoteFollowsTheLanguageVersionAndAddressesAreShown) {
    const struct {
        Lang lang;
        const char* note;
    } cases[] = {
        {Lang::Rus,
         "Документы, содержащиеся в данном программном обеспечении обновляются и отвечают нормам действующего "
         "законодательства РК"},
        {Lang::Kaz,
         "Осы бағдарламалық қамтамасыз етудегі құжаттар жаңартылады және ҚР қазіргі заңнамасының нормаларына "
         "сәйкес келеді"},
    };
    for (const auto& c : cases) {
        const LangScope scope(c.lang);
        TFrmAbout w(nullptr, "0.7.2.9; Тест", info::makerAddresses("http://vornexdoc.example"));
        EXPECT_EQ(w.Label12->text(), QString::fromUtf8(c.note));
        EXPECT_EQ(w.lblVer->text(), QStringLiteral("0.7.2.9; Тест"));
        EXPECT_EQ(w.Label9->text(), QStringLiteral("http://vornexdoc.example"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("О программе"));
    }
}

// The support value in the configuration has blanks round it; both the clipboard and the e-mail
// label get it trimmed.
TEST_F(About, CopyGivesTheAddressWithoutBlanks) {
    TFrmAbout w(nullptr, "1", info::makerAddresses("http://vornexdoc.example"));
    w.show();
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(ui_.clipboard, "help@vornex.kz");
    EXPECT_EQ(w.LblEmail->text(), QStringLiteral("help@vornex.kz"));
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(ui_.clipboard, "sales@vornex.kz");
}

// The site label starts underlined and loses the underline on a Leave event. QTRY waits until the
// pointer moving back over it restores the underline, and a click passes the site address to ui_.
TEST_F(About, SiteLinkOpensAndLosesItsUnderlineOnceThePointerLeaves) {
    TFrmAbout w(nullptr, "1", info::makerAddresses("http://vornexdoc.example"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.Label9->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.Label9, &leave);
    EXPECT_FALSE(w.Label9->font().underline());
    QTest::mouseMove(w.Label9);
    QTRY_VERIFY(w.Label9->font().underline());
    QTest::mouseClick(w.Label9, Qt::LeftButton);
    EXPECT_EQ(ui_.opened, (std::vector<std::string>{"http://vornexdoc.example"}));
}
