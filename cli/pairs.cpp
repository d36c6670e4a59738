// The list of pairs of tessary batch --pairs.
//
// Format notes:
// - A path may hold tabs after the first one of its line: they belong to
//   B.  Only one carriage return is dropped, the one a CRLF file puts
//   before each line feed.
// - The last line needs no line feed.
#include "pairs.h"

namespace cli {

std::size_t parse_pairs(std::string_view text, std::vector<listed_pair>& out) {
    std::string_view rest = text;
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos || tab + 1 == line.size()) return number;
        out.push_back(listed_pair{number, std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return 0;
}

}  // namespace cli
