/*
 * Answers file, colour and date dialogs from queues that a test fills beforehand, so none of them
 * waits for a user. A request is recorded first, then an optional hook runs, and then the next
 * answer of that kind's own queue is returned; an empty queue fails the test and cancels the
 * dialog. Two functions compare a component's contacts and its registration with expected values.
 * The script has to exist before the first dialog opens and outlive the last, since the answerers
 * point to it.
 */
#pragma once
// Helpers of the chooser tests: a probe that also keeps the name each value came
// with, the dialogs' answerers (reset when the rig goes) and the contacts as a table.
#include <component_rig.h>

#include <kuv/commdlg.h>
#include <kuv/module.h>
#include <kuv/registry.h>

#include <gtest/gtest.h>

#include <deque>

namespace kuv::test {

// A probe that keeps the name argument of each text record (the probe keeps the text).
class NamedProbe : public Probe {
public:
    // Both overrides add to the same list before the base class handles the call, so the names
    // stand in order of arrival whichever form was used.
    std::int32_t RefreshDataU(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                              Address record) override {
        names.push_back(helpString);
        return Probe::RefreshDataU(sourceWnd, pinNum, helpString, record);
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override {
        names.push_back(helpString);
        return Probe::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
    }
    // Only grows: clearing the base probe's values does not empty it, so a test that clears one
    // has to clear the other for the positions to match.
    std::vector<QString> names;
};

// The answers the dialogs give, in order (nullopt: Cancel), and the requests they got.
struct DialogScript {
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<COLORREF>> colours;
    std::deque<std::optional<QDateTime>> dates;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<ColorDialogRequest> colourRequests;
    std::vector<DateDialogRequest> dateRequests;
    // The request is already recorded when this runs, so opened() counts the dialog that is just
    // open.
    std::function<void()> duringDialog;   // run inside the dialog, before it answers

    // The lambdas hold this object's address, so a script must not be copied or moved to another
    // place after construction.
    DialogScript() {
        setFileDialogAnswerer([this](const FileDialogRequest& r) -> std::optional<QString> {
            fileRequests.push_back(r);
            return next(files);
        });
        setColorDialogAnswerer([this](const ColorDialogRequest& r) -> std::optional<COLORREF> {
            colourRequests.push_back(r);
            return next(colours);
        });
        setDateDialogAnswerer([this](const DateDialogRequest& r) -> std::optional<QDateTime> {
            dateRequests.push_back(r);
            return next(dates);
        });
    }
    // Removes whatever answerers are set, so two scripts must not overlap: the end of one would
    // take the answers away from the other.
    ~DialogScript() {
        setFileDialogAnswerer(nullptr);
        setColorDialogAnswerer(nullptr);
        setDateDialogAnswerer(nullptr);
    }
    std::size_t opened() const { return fileRequests.size() + colourRequests.size() + dateRequests.size(); }

private:
    template <class T>
    std::optional<T> next(std::deque<std::optional<T>>& answers) {
        if (duringDialog) duringDialog();
        // Tested after the hook, so an answer that the hook adds is still used. An empty queue
        // differs from a queued nullopt: the first is a test failure, the second a planned Cancel.
        if (answers.empty()) {
            ADD_FAILURE() << "a dialog opened that the test did not expect";
            return std::nullopt;
        }
        // Copied before pop_front, which would destroy the element that front() refers to.
        std::optional<T> a = answers.front();
        answers.pop_front();
        return a;
    }
};

// One contact as a row of a contact table.
struct ContactRow {
    std::int32_t number;
    const char* name;
    const char* description;
    float x, y;
    std::int32_t kind, contactType, valueKind;
    bool flag1, flag2;
};

inline void expectContacts(TestHost& host, const TestHost::Component& design, const std::vector<ContactRow>& rows,
                           bool withManager) {
    const auto& pins = announced(host, design);
    // The exact count makes a contact missing from the table fail too. A failed ASSERT returns
    // only from this helper, not from the test.
    ASSERT_EQ(pins.size(), rows.size() + (withManager ? 1 : 0));
    for (const ContactRow& r : rows) {
        ASSERT_TRUE(pins.count(r.number)) << r.number;
        const AnnouncedContact& a = pins.at(r.number);
        EXPECT_EQ(a.name, QString::fromUtf8(r.name)) << r.number;
        EXPECT_EQ(a.description, QString::fromUtf8(r.description)) << r.number;
        EXPECT_FLOAT_EQ(a.x, r.x) << r.number;
        EXPECT_FLOAT_EQ(a.y, r.y) << r.number;
        EXPECT_EQ(a.kind, r.kind) << r.number;
        EXPECT_EQ(a.contactType, r.contactType) << r.number;
        EXPECT_EQ(a.valueKind, r.valueKind) << r.number;
        EXPECT_EQ(a.flag1, r.flag1) << r.number;
        EXPECT_EQ(a.flag2, r.flag2) << r.number;
    }
    if (withManager) {
        // The manager's contact takes the number after the last row, 4 for a table of three. This
        // holds for tables whose own numbers run from 1 without a gap.
        const std::int32_t n = std::int32_t(rows.size()) + 1;
        ASSERT_TRUE(pins.count(n));
        EXPECT_EQ(pins.at(n).kind, CONTACT_MANAGER);
    }
}

// The registered name and flags and what GetCompInfo reports.
inline void expectRegistration(const QString& progId, const char* displayName, std::int32_t a, std::int32_t b) {
    auto rec = ClassRegistry::instance().findProgId(progId);
    ASSERT_TRUE(rec) << progId.toStdString();
    EXPECT_EQ(rec->displayName, QString::fromUtf8(displayName));
    EXPECT_EQ(rec->compInfo1, a);
    EXPECT_EQ(rec->compInfo2, b);
    std::shared_ptr<Module> m;
    QString error;
    // Loads the module from the registered path and asks it directly, so that a registry entry
    // which no longer agrees with the module is noticed.
    ASSERT_EQ(Module::load(rec->modulePath, &m, &error), S_OK) << error.toStdString();
    QString reported, name;
    std::int32_t x = 0, y = 0;
    ASSERT_EQ(m->getCompInfo(&reported, &name, &x, &y), S_OK);
    EXPECT_EQ(reported, progId);
    EXPECT_EQ(name, QString::fromUtf8(displayName));
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, b);
}

} // namespace kuv::test
