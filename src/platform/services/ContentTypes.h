#pragma once

#include <QString>

#include <optional>

namespace qor {

// The uniform type identifiers the program knows, with the filename extension each prefers.
class ContentTypes {
public:
    // The preferred filename extension of the content type, without the dot ("pdf" for
    // "com.adobe.pdf"); nullopt for a type that has none or that the table does not know
    // (abstract types such as "public.data", dynamic "dyn." types). Compared as written. Any
    // thread.
    static std::optional<QString> preferredFilenameExtension(const QString& contentType);
};

} // namespace qor
