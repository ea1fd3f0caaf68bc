// The password entries of the identification dialog: a stored entry (the
// first line, as the settings hold it) and a password to check (the rest).
#include "fuzz_support.h"

#include <ShadowDialog.h>

#include <kuv/settings.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kuv::fuzz::init(kuv::fuzz::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kuv::CShadowDialog* dialog = new kuv::CShadowDialog;   // lives as long as the process
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = all.indexOf(u'\n');
    const QString entry = cut < 0 ? all : all.left(cut);
    const QString password = cut < 0 ? QString() : all.mid(cut + 1);
    const QString user = kuv::CShadowDialog::Users().front();
    kuv::Settings::instance().writeString(kuv::CShadowDialog::kUsersKey, user, entry);
    const bool match = dialog->CheckPassword(user, password);
    if (entry.isEmpty() && match != password.isEmpty()) kuv::fuzz::fail("an absent entry matched a password");
    if (!entry.isEmpty() && match && !entry.startsWith(QLatin1String("pbkdf2-sha256$")))
        kuv::fuzz::fail("an entry of no known scheme matched", entry);
    if (dialog->CheckPassword(QStringLiteral("Никто"), password)) kuv::fuzz::fail("an unknown user matched");
    return 0;
}
