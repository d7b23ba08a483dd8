// The plan of an archive, as a packing tool edits and stores it: a tree of names, each file with
// its encoding and password, and a current directory at which items are added.
//
//   <directory name="images">
//     <file name="title.yav" encoding="tovak_crypt" password="..."/>
//   </directory>
//
// The document holds passwords as they are, so it is not something to ship beside the archive.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "codec/archive/archive_directory.h"

namespace pimora {

class ZAMFileObject;

class TOVAKEntryListDocument {
 public:
  struct Item {
    bool IsDirectory() const { return (attributes & kArchiveDirectoryAttribute) != 0; }
    friend bool operator==(const Item&, const Item&) = default;

    std::u16string name;
    uint32_t attributes = 0;
    TOVAKEncoding encoding = TOVAKEncoding::kRaw;
    std::u16string password;
    std::list<Item> children;
  };

  TOVAKEntryListDocument() = default;
  TOVAKEntryListDocument(const TOVAKEntryListDocument&) = delete;
  TOVAKEntryListDocument& operator=(const TOVAKEntryListDocument&) = delete;

  // Those of the current directory, in the order they were added.
  const std::list<Item>& GetItems() const { return current_path_.back()->children; }

  void AddFile(std::u16string_view name, TOVAKEncoding encoding, std::u16string_view password = {});
  void AddDirectory(std::u16string_view name);
  void Clear();

  // A failure leaves the current directory as it was. Paths start at the root.
  ZAMError DescendDirectory(std::u16string_view name);
  ZAMError AscendDirectory();
  ZAMError SetCurrentDirectory(std::u16string_view path);
  std::u16string GetCurrentDirectory() const;

  // Replaces the tree and goes to its root, unless the document is malformed.
  ZAMError Load(ZAMFileObject& file);
  ZAMError Save(ZAMFileObject& file) const;

 private:
  Item root_;
  std::vector<Item*> current_path_{&root_};
};

}  // namespace pimora
