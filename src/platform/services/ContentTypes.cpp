/*
 * Looks up the preferred filename extension of a type identifier in a fixed table. The table is
 * built on the first lookup and only read from then on, so lookups take no lock. An identifier
 * outside the table gives nullopt rather than an empty string.
 */
#include "platform/services/ContentTypes.h"

#include <QHash>

namespace qor {

namespace {

// The system's declarations of the common concrete types: identifier -> preferred extension.
const QHash<QString, QString>& extensionTable() {
    // The lambda runs once, on the first call, and other threads that arrive meanwhile wait for it
    // to finish. Later calls hand out a reference to the same table without copying it.
    static const QHash<QString, QString> table = [] {
        // Each row is the identifier, then the extension without its dot. Identifiers must be
        // unique, since a later row would replace an earlier one when inserted. Extensions may
        // repeat, as "txt" does for public.plain-text and public.utf8-plain-text, so the table
        // cannot be turned round to give one identifier per extension.
        const char* const pairs[][2] = {
            {"com.adobe.pdf", "pdf"},
            {"public.jpeg", "jpeg"},
            {"public.png", "png"},
            {"com.compuserve.gif", "gif"},
            {"public.tiff", "tiff"},
            {"com.microsoft.bmp", "bmp"},
            {"public.heic", "heic"},
            {"public.heif", "heif"},
            {"org.webmproject.webp", "webp"},
            {"public.svg-image", "svg"},
            {"com.microsoft.ico", "ico"},
            {"com.adobe.photoshop-image", "psd"},
            {"public.zip-archive", "zip"},
            {"public.tar-archive", "tar"},
            {"org.gnu.gnu-zip-archive", "gz"},
            {"public.bzip2-archive", "bz2"},
            {"org.7-zip.7-zip-archive", "7z"},
            {"com.rarlab.rar-archive", "rar"},
            {"com.apple.disk-image-udif", "dmg"},
            {"public.mpeg-4", "mp4"},
            {"com.apple.quicktime-movie", "mov"},
            {"public.avi", "avi"},
            {"public.mpeg", "mpg"},
            {"org.matroska.mkv", "mkv"},
            {"org.webmproject.webm", "webm"},
            {"public.mp3", "mp3"},
            {"public.mpeg-4-audio", "m4a"},
            {"com.microsoft.waveform-audio", "wav"},
            {"public.aiff-audio", "aiff"},
            {"org.xiph.flac", "flac"},
            {"public.plain-text", "txt"},
            {"public.utf8-plain-text", "txt"},
            {"public.rtf", "rtf"},
            {"public.html", "html"},
            {"public.xml", "xml"},
            {"public.json", "json"},
            {"public.css", "css"},
            {"com.netscape.javascript-source", "js"},
            {"net.daringfireball.markdown", "md"},
            {"public.comma-separated-values-text", "csv"},
            {"public.tab-separated-values-text", "tsv"},
            {"public.python-script", "py"},
            {"public.shell-script", "sh"},
            {"public.c-source", "c"},
            {"public.c-header", "h"},
            {"public.c-plus-plus-source", "cpp"},
            {"public.swift-source", "swift"},
            {"org.openxmlformats.wordprocessingml.document", "docx"},
            {"org.openxmlformats.spreadsheetml.sheet", "xlsx"},
            {"org.openxmlformats.presentationml.presentation", "pptx"},
            {"com.microsoft.word.doc", "doc"},
            {"com.microsoft.excel.xls", "xls"},
            {"com.microsoft.powerpoint.ppt", "ppt"},
            {"org.oasis-open.opendocument.text", "odt"},
            {"org.oasis-open.opendocument.spreadsheet", "ods"},
            {"org.oasis-open.opendocument.presentation", "odp"},
            {"org.idpf.epub-container", "epub"},
            {"com.apple.application-bundle", "app"},
            {"com.apple.installer-package-archive", "pkg"},
            {"public.vcard", "vcf"},
            {"com.apple.ical.ics", "ics"},
            {"public.font", "ttf"},
            {"public.truetype-ttf-font", "ttf"},
            {"public.opentype-font", "otf"},
        };
        QHash<QString, QString> result;
        for (const auto& pair : pairs) {
            // QLatin1String takes each byte as one character, so rows must stay in ASCII; UTF-8
            // text beyond it would become wrong characters.
            result.insert(QLatin1String(pair[0]), QLatin1String(pair[1]));
        }
        return result;
    }();
    return table;
}

} // namespace

std::optional<QString> ContentTypes::preferredFilenameExtension(const QString& contentType) {
    // Case counts here: "public.jpeg" gives "jpeg", while "Public.JPEG" is not found. Both calls
    // of extensionTable return the same object, which is what makes the iterator comparable with
    // constEnd below.
    const auto found = extensionTable().constFind(contentType);
    if (found == extensionTable().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace qor
