// Helpers of the visual report tests: documents put together by hand from
// object texts, and reading the objects of an output file back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "document/doc.h"

namespace test {

// A document whose objects are given as private texts (as if they came
// from an object stream), with pages naming their page objects.  No file
// bytes are involved, so no loader is needed.
class hand_doc {
public:
    void obj(std::int64_t num, std::string text) {
        texts_.push_back(std::move(text));
        tessary::obj_entry e;
        e.num = num;
        e.hdr_pos = e.body_pos = e.stream_pos = e.endobj_pos = 0;
        e.in_objstm = 1;
        e.text = texts_.back().data();
        e.text_len = static_cast<std::int64_t>(texts_.back().size());
        tessary::objvec_push(d.objs, e);
        if (num > d.max_objnum) d.max_objnum = num;
    }
    void page(std::int64_t num) {
        tessary::page p;
        p.obj_num = num;
        d.pages.push_back(p);
    }
    tessary::doc d;

private:
    std::deque<std::string> texts_;  // stable addresses for the entries
};

// The text of object `num` of an output file, from "num 0 obj\n" to the
// "endobj" after it (exclusive); empty when it is not there.
inline std::string object_of(std::string_view file, std::int64_t num) {
    const std::string head = std::to_string(num) + " 0 obj\n";
    std::size_t p = 0;
    while ((p = file.find(head, p)) != std::string_view::npos) {
        if (p == 0 || file[p - 1] == '\n') break;
        ++p;
    }
    if (p == std::string_view::npos) return {};
    const std::size_t end = file.find("endobj", p);
    return std::string(file.substr(p + head.size(), end - p - head.size()));
}

}  // namespace test
