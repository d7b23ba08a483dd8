/*
 * Edits a tree of items in memory and converts it to and from an XML description. Additions go to
 * the last item of current_path_, a chain of pointers from root_ down to the current directory.
 * The pointers stay valid while items are added because std::list does not move its elements, but
 * they have to be reset before the tree is replaced.
 */
#include "codec/archive/entry_list_document.h"

#include <algorithm>
#include <utility>

#include "base/io/stream_buffer.h"
#include "base/text/characters.h"
#include "base/xml/description.h"

namespace pimora {
namespace {

using Item = TOVAKEntryListDocument::Item;

constexpr std::pair<TOVAKEncoding, std::u16string_view> kEncodingKeywords[] = {
    {TOVAKEncoding::kRaw, u"raw"},
    {TOVAKEncoding::kCompressed, u"tovak_code"},
    {TOVAKEncoding::kEnciphered, u"block_crypt"},
    {TOVAKEncoding::kCompressedAndEnciphered, u"tovak_crypt"},
};

// An unknown keyword, an empty one included, means raw and does not fail the load.
TOVAKEncoding ParseEncoding(std::u16string_view text) {
  for (const auto& [encoding, keyword] : kEncodingKeywords) {
    if (EqualsNoCase(keyword, text)) return encoding;
  }
  return TOVAKEncoding::kRaw;
}

std::u16string_view KeywordOf(TOVAKEncoding wanted) {
  for (const auto& [encoding, keyword] : kEncodingKeywords) {
    if (encoding == wanted) return keyword;
  }
  // Ends after one more call, since kRaw is in the table.
  return KeywordOf(TOVAKEncoding::kRaw);
}

std::list<Item> ReadItems(const EDescription& parent) {
  std::list<Item> items;
  for (int index = 0; index < parent.GetElementCount(); ++index) {
    const EDescription& element = *parent.GetElementAt(index);
    Item item{.name = std::u16string(element.GetAttrString(u"name"))};
    if (element.HasTag(u"directory")) {
      item.attributes = kArchiveDirectoryAttribute;
      item.children = ReadItems(element);
    } else if (element.HasTag(u"file")) {
      item.encoding = ParseEncoding(element.GetAttrString(u"encoding"));
      item.password = element.GetAttrString(u"password");
    } else {
      // Elements of other kinds are dropped with all they contain, so a later Save() does not
      // write them back.
      continue;
    }
    items.push_back(std::move(item));
  }
  return items;
}

void WriteItems(EDescription& parent, const std::list<Item>& items) {
  for (const Item& item : items) {
    // The tag alone tells a directory from a file; other attribute bits are not stored.
    EDescription& element = *parent.AddElement(item.IsDirectory() ? u"directory" : u"file");
    element.SetAttrString(u"name", item.name);
    if (item.IsDirectory()) {
      WriteItems(element, item.children);
      continue;
    }
    element.SetAttrString(u"encoding", KeywordOf(item.encoding));
    if (!item.password.empty()) element.SetAttrString(u"password", item.password);
  }
}

// Steps into the first subdirectory whose name fits, without regard to case, and leaves `path`
// untouched when there is none. Files of that name are passed over.
ZAMError Descend(std::vector<Item*>& path, std::u16string_view name) {
  for (Item& item : path.back()->children) {
    if (item.IsDirectory() && EqualsNoCase(item.name, name)) {
      path.push_back(&item);
      return zamErrSuccess;
    }
  }
  return zamErrGeneral;
}

}  // namespace

void TOVAKEntryListDocument::AddFile(std::u16string_view name, TOVAKEncoding encoding,
                                     std::u16string_view password) {
  current_path_.back()->children.push_back(
      {.name = std::u16string(name), .encoding = encoding, .password = std::u16string(password)});
}

void TOVAKEntryListDocument::AddDirectory(std::u16string_view name) {
  current_path_.back()->children.push_back(
      {.name = std::u16string(name), .attributes = kArchiveDirectoryAttribute});
}

void TOVAKEntryListDocument::Clear() {
  // The path goes back to the root first, so that it never points at destroyed items.
  current_path_ = {&root_};
  root_.children.clear();
}

ZAMError TOVAKEntryListDocument::DescendDirectory(std::u16string_view name) {
  return Descend(current_path_, name);
}

ZAMError TOVAKEntryListDocument::AscendDirectory() {
  // The root has to stay on the path, since back() is used elsewhere without a check.
  if (current_path_.size() == 1) return zamErrGeneral;
  current_path_.pop_back();
  return zamErrSuccess;
}

ZAMError TOVAKEntryListDocument::SetCurrentDirectory(std::u16string_view path) {
  // Built apart from current_path_, so that a wrong name halfway changes nothing. An empty path
  // leads to the root, and ".." is a name like any other.
  std::vector<Item*> directories{&root_};
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    if (end > start) RETURN_IF_ERROR(Descend(directories, path.substr(start, end - start)));
    start = end + 1;
  }
  current_path_ = std::move(directories);
  return zamErrSuccess;
}

std::u16string TOVAKEntryListDocument::GetCurrentDirectory() const {
  std::u16string path;
  for (const Item* directory : current_path_) {
    // The root's name is empty, so the root, "images" and "icons" give "images\icons" with no
    // separator in front.
    if (!path.empty()) path += u'\\';
    path += directory->name;
  }
  return path;
}

ZAMError TOVAKEntryListDocument::Load(ZAMFileObject& file) {
  EStreamBuffer text;
  RETURN_IF_ERROR(text.ReadFromFile(file));
  EDescription document;
  RETURN_IF_ERROR(document.ReadDescription(text));
  Clear();
  root_.children = ReadItems(document);
  return zamErrSuccess;
}

ZAMError TOVAKEntryListDocument::Save(ZAMFileObject& file) const {
  EDescription document;
  WriteItems(document, root_.children);
  return document.WriteDescription(file);
}

}  // namespace pimora
