// A Pelias autocomplete answer as the search box takes it: the body decoded by the charset of
// its Content-Type, parsed into features, and shown in the suggestion list.
// Input: the Content-Type value, a line end, then the body.

#include <QCoreApplication>
#include <cstdint>
#include <exception>

#include "app/ui/dynamicList.h"
#include "app/ui/pelias_search.h"
#include "fuzz/fuzz_support.h"
#include "net/text_decoding.h"

namespace {

DynamicList* list = nullptr;
auto items = std::make_shared<DynamicList::Items>();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietFuzzing();
    startQtApplication();
    list = new DynamicList(  // kept for the whole run
        [](const PeliasDataFeature&) {}, [] { return items; });
    list->resize(480, 600);
    list->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [contentType, body] = splitFirstLine(data, size);
    const net::DecodedText text = net::decodeBody(body, contentType);
    if (!text.ok)
        return 0;
    try {
        *items = thePeliasSearchWidget::parseRoutePeliasData(text.text);
    } catch (const std::exception&) {
        return 0;  // the program reports it and goes on
    }
    list->set_list_of_items(items);
    (void)list->get_list_items_as_string_list();
    QCoreApplication::processEvents();  // the cards of the entries
    list->clear_list();
    items->clear();
    return 0;
}
