// Serial port names: the COM-number setting, the default device files and the
// listing of existing ports, which never opens a device.
#include <kuv/serialports.h>
#include <kuv/settings.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kuv;

namespace {

const QString kKey = QStringLiteral("Kuv\\SerialPorts");

class SerialPorts : public ::testing::Test {
protected:
    void TearDown() override { Settings::instance().removeKey(kKey); }
    void touch(const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SerialPorts, DevicesFollowTheSettingWithTtySAsDefault) {
    struct Case {
        int n;
        QString device;
    };
    const Case defaults[] = {{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {99, "/dev/ttyS98"}, {0, ""}, {100, ""}, {-3, ""}};
    for (const Case& c : defaults) EXPECT_EQ(comPortDevice(c.n), c.device) << c.n;

    Settings::instance().writeString(kKey, QStringLiteral("Pattern"), QStringLiteral("/dev/ttyUSB%1"));
    Settings::instance().writeString(kKey, QStringLiteral("com7"), QStringLiteral("/dev/ttyACM0"));
    const Case mapped[] = {{1, "/dev/ttyUSB0"}, {7, "/dev/ttyACM0"}, {8, "/dev/ttyUSB7"}};
    for (const Case& c : mapped) EXPECT_EQ(comPortDevice(c.n), c.device) << c.n;
    // A pattern without the number place falls back to the default.
    Settings::instance().writeString(kKey, QStringLiteral("Pattern"), QStringLiteral("/dev/ttyUSB"));
    EXPECT_EQ(comPortDevice(3), QStringLiteral("/dev/ttyS2"));
}

TEST_F(SerialPorts, NamesParse) {
    const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"com12", 12}, {" COM99 ", 99}, {"COM0", 0}, {"COM100", 0},
                                                 {"COM01", 0}, {"COMx", 0}, {"LPT1", 0}, {"", 0}};
    for (const auto& [text, n] : cases) EXPECT_EQ(comPortNumber(QString::fromLatin1(text)), n) << text;
}

TEST_F(SerialPorts, ExistingDevicesAreListedWithoutOpeningThem) {
    touch(QStringLiteral("tty0"));
    touch(QStringLiteral("tty2"));
    // Neither can be opened for reading and writing: a FIFO without a writer would block an
    // open, a file without permissions would refuse it. Both exist, so both are listed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("tty4"))).constData(), 0600), 0);
    touch(QStringLiteral("tty9"));
    QFile::setPermissions(dir.filePath(QStringLiteral("tty9")), QFileDevice::Permissions());
    QDir(dir.path()).mkdir(QStringLiteral("unrelated"));
    Settings::instance().writeString(kKey, QStringLiteral("Pattern"), dir.filePath(QStringLiteral("tty%1")));
    EXPECT_EQ(availableComPorts(), (QStringList{"COM1", "COM3", "COM5", "COM10"}));
    // A port mapped elsewhere follows its own value.
    Settings::instance().writeString(kKey, QStringLiteral("COM2"), dir.filePath(QStringLiteral("tty2")));
    Settings::instance().writeString(kKey, QStringLiteral("COM3"), dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(availableComPorts(), (QStringList{"COM1", "COM2", "COM5", "COM10"}));
}
