/*
 * Moves the user's options between one in-memory object and the registry-style settings store.
 * LoadSettings fills that object value by value, each read paired with a built-in default, and
 * SaveSettings writes the same names back under the same two keys. Both hold a batch for their
 * whole body, so the file is synced when the batch goes out of scope at the end, or later if a
 * caller holds one too. A field added to one function needs its counterpart in the other, with
 * identical key and value name, or it is lost between runs.
 */
#include "core/settings/TSettings.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsStore.h"
#include "core/settings/TemplateList.h"
#include "core/util/PathUtils.h"
#include "core/util/TextUtils.h"

namespace {

// Serves both as the constructor's single list entry and as the fallback text for "Suffixes", so
// it has to be a valid template line.
const QString DefaultTemplate = QStringLiteral("Texte=*.txt *.doc");

} // namespace

TSettings::TSettings() : ZipTempDir(TempFolder()), Templates{DefaultTemplate}, ZielDir(TempFolder())
{}

TSettings &settings()
{
    // Built on the first call rather than at program load.
    static TSettings settings;
    return settings;
}

void LoadSettings()
{
    // A fresh installation creates its keys here; they reach the file in one write.
    const SettingsStore::Batch batch;
    TSettings &s = settings();
    // A freshly built object rather than s supplies the fallbacks, so loading again returns a
    // missing value to its built-in default instead of keeping the current one.
    const TSettings defaults;

    s.DefaultDir = RegReadString(OptionsKey, QStringLiteral("DefaultDir"), defaults.DefaultDir);
    s.QuellenDir = RegReadString(OptionsKey, QStringLiteral("QuellenDir"), defaults.QuellenDir);
    s.FileDir = RegReadString(OptionsKey, QStringLiteral("FileDir"), defaults.FileDir);
    // Temporary file names are formed by appending to this folder, so a hand-edited value
    // without the separator must not make them land beside it.
    s.ZipTempDir = IncludeTrailingChar(
        RegReadString(OptionsKey, QStringLiteral("ZipTempDir"), defaults.ZipTempDir),
        PathDelimiter);
    s.RemoteDirs = RegReadBool(OptionsKey, QStringLiteral("RemoteDirs"), defaults.RemoteDirs);
    // The text is parsed, not copied: invalid lines and repeated names drop out, and a text
    // without one valid line leaves the list empty, as DefaultTemplate is only the fallback of the
    // read.
    setTemplatesFromText(s.Templates,
                         RegReadString(OptionsKey, QStringLiteral("Suffixes"), DefaultTemplate));
    s.ZielDir = RegReadString(OptionsKey, QStringLiteral("ZielDir"), defaults.ZielDir);
    s.AusgewDateien =
        RegReadBool(OptionsKey, QStringLiteral("AusgewDateien"), defaults.AusgewDateien);
    s.AlleDateien = RegReadBool(OptionsKey, QStringLiteral("AlleDateien"), defaults.AlleDateien);
    s.NurDateien = RegReadString(OptionsKey, QStringLiteral("NurDateien"), defaults.NurDateien);
    s.Ueberschreiben =
        RegReadBool(OptionsKey, QStringLiteral("Überschreiben"), defaults.Ueberschreiben);
    s.Ueberspringen =
        RegReadBool(OptionsKey, QStringLiteral("Überspringen"), defaults.Ueberspringen);
    s.Pfadangaben = RegReadBool(OptionsKey, QStringLiteral("Pfadangaben"), defaults.Pfadangaben);

    s.AutoPath = RegReadBool(PresetsKey, QStringLiteral("AutoPath"), defaults.AutoPath);
    s.Trenner = RegReadBool(PresetsKey, QStringLiteral("Trenner"), defaults.Trenner);
    s.TrennZeichen =
        RegReadString(PresetsKey, QStringLiteral("TrennZeichen"), defaults.TrennZeichen);
    s.Format = RegReadInteger(PresetsKey, QStringLiteral("Format"), defaults.Format);
}

void SaveSettings()
{
    // One write of the file for all values: a failed save keeps the old file as a whole.
    const SettingsStore::Batch batch;
    const TSettings &s = settings();

    RegWriteString(OptionsKey, QStringLiteral("DefaultDir"), s.DefaultDir);
    RegWriteString(OptionsKey, QStringLiteral("QuellenDir"), s.QuellenDir);
    RegWriteString(OptionsKey, QStringLiteral("FileDir"), s.FileDir);
    RegWriteString(OptionsKey, QStringLiteral("ZipTempDir"), s.ZipTempDir);
    RegWriteBool(OptionsKey, QStringLiteral("RemoteDirs"), s.RemoteDirs);
    // Joined into one text, which LoadSettings splits and checks again.
    RegWriteString(OptionsKey, QStringLiteral("Suffixes"), linesToText(s.Templates));
    RegWriteString(OptionsKey, QStringLiteral("ZielDir"), s.ZielDir);
    RegWriteBool(OptionsKey, QStringLiteral("AusgewDateien"), s.AusgewDateien);
    RegWriteBool(OptionsKey, QStringLiteral("AlleDateien"), s.AlleDateien);
    RegWriteString(OptionsKey, QStringLiteral("NurDateien"), s.NurDateien);
    RegWriteBool(OptionsKey, QStringLiteral("Überschreiben"), s.Ueberschreiben);
    RegWriteBool(OptionsKey, QStringLiteral("Überspringen"), s.Ueberspringen);
    RegWriteBool(OptionsKey, QStringLiteral("Pfadangaben"), s.Pfadangaben);

    RegWriteBool(PresetsKey, QStringLiteral("AutoPath"), s.AutoPath);
    RegWriteBool(PresetsKey, QStringLiteral("Trenner"), s.Trenner);
    RegWriteString(PresetsKey, QStringLiteral("TrennZeichen"), s.TrennZeichen);
    RegWriteInteger(PresetsKey, QStringLiteral("Format"), s.Format);
}
