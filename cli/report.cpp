#include "report.h"

#include <cmath>
#include <cstdio>

#include "json.h"

namespace cli {

std::optional<report> parse_report(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc || !doc->is(json::value::kind::object)) return std::nullopt;
    const json::value* identical = doc->get("identical");
    const json::value* pages = doc->get("pages_compared");
    const json::value* differences = doc->get("differences");
    if (!identical || !identical->is(json::value::kind::boolean) || !pages ||
        !pages->is(json::value::kind::number) || !differences ||
        !differences->is(json::value::kind::array))
        return std::nullopt;
    report r;
    r.identical = identical->b;
    r.pages_compared = pages->integer();
    if (const json::value* revisions = doc->get("revisions"); revisions && revisions->is(json::value::kind::array))
        for (const json::value& n : revisions->items)
            if (n.is(json::value::kind::number)) r.revisions.push_back(n.integer());
    for (const json::value& item : differences->items) {
        const json::value* page = item.get("page");
        const json::value* type = item.get("type");
        if (!page || !page->is(json::value::kind::number) || !type ||
            !type->is(json::value::kind::string))
            return std::nullopt;
        difference d;
        d.page = page->integer();
        d.type = type->s;
        if (const json::value* diff = item.get("diff"); diff && diff->is(json::value::kind::string))
            d.diff = diff->s;
        r.differences.push_back(std::move(d));
    }
    return r;
}

void append_escaped(std::string& out, std::string_view s) {
    for (char ch : s) {
        auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case 0: return;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", b);
                    out += u;
                } else {
                    out += ch;
                }
        }
    }
}

void append_double(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", v);
    out += t;
}

void append_int(std::string& out, std::int64_t v) {
    char t[24];
    std::snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
    out += t;
}

}  // namespace cli
