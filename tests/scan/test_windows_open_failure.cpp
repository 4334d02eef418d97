// The reason of a COM port that does not open on Windows: a permission
// error is another program holding the port, the system's text kept.
#include "openfailure.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QSerialPort::SerialPortError error;
    const char* text;
    const char* reason;
};

const Case CASES[] = {
    {"access_denied", QSerialPort::PermissionError, "Access is denied.",
     "Port in use by another program (Access is denied.)"},
    // A localised Windows gives its own words; the error decides.
    {"access_denied_localised", QSerialPort::PermissionError, "Zugriff verweigert",
     "Port in use by another program (Zugriff verweigert)"},
    {"not_found", QSerialPort::DeviceNotFoundError, "The system cannot find the file specified.",
     "The system cannot find the file specified."},
    {"other", QSerialPort::OpenError, "The device is already open.", "The device is already open."},
};

class WindowsOpenFailure : public ::testing::TestWithParam<Case> {};

TEST_P(WindowsOpenFailure, Reason)
{
    const Case& c = GetParam();
    EXPECT_EQ(windows_open_failure_reason(c.error, QString::fromLatin1(c.text)).toStdString(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsOpenFailure, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The port's reason on the system the program runs on: Windows' rule there,
// else Access is denied. stays as it is (it is no Linux text).
TEST(OpenFailureReason, ThisSystem)
{
    const std::string reason =
        open_failure_reason(QSerialPort::PermissionError, QStringLiteral("Access is denied."), QStringLiteral("\\\\.\\COM3"))
            .toStdString();
#ifdef Q_OS_WIN
    EXPECT_EQ(reason, "Port in use by another program (Access is denied.)");
#else
    EXPECT_EQ(reason, "Access is denied.");
#endif
}

}  // namespace
