/*
 * Checks that casts between classes follow the bases listed in ZAM_CLASS rather than the C++ ones,
 * and that a ZAMError made from a message can be told from one made from a code.
 */
#include "base/object.h"

#include "support/printers.h"

namespace pimora {
namespace {

class Hidden : public ZAMObject {
  ZAM_CLASS(Hidden, ZAMObject);
};

struct Mixin {
  using NamedClass = Mixin;
  static constexpr char kClassName[] = "Mixin";
  int value = 7;
};

class Leaf : public Hidden, public Mixin {
  // Hidden is left out of the list although Leaf derives from it, so casting to Hidden gives null
  // while casting to Mixin succeeds.
  ZAM_CLASS(Leaf, ZAMObject, Mixin);
};

TEST(ZAMObject, CastsGoByNameAndSkipUnlistedBases) {
  Leaf leaf;
  ZAMObject* object = &leaf;
  EXPECT_EQ(CastTo<Leaf>(object), &leaf);
  EXPECT_EQ(CastTo<Mixin>(object), static_cast<Mixin*>(&leaf));
  EXPECT_EQ(CastTo<Hidden>(object), nullptr);
  EXPECT_EQ(CastTo<Leaf>(static_cast<ZAMObject*>(nullptr)), nullptr);
  EXPECT_TRUE(object->IsKindOf("ZAMObject"));
  EXPECT_FALSE(object->IsKindOf("zamobject"));
}

TEST(ZAMError, TellsCodesFromMessages) {
  static constexpr char16_t kText[] = u"失敗";
  constexpr ZAMError kMessage = kText;
  EXPECT_EQ(kMessage.Text(), kText);
  EXPECT_EQ(kMessage.Code(), 1);
  EXPECT_EQ(zamErrNotImplemented.Code(), -1);
  EXPECT_EQ(std::u16string_view(zamErrTimeout.Text()), u"関数はタイムアウトしました。");
  EXPECT_EQ(std::u16string_view(ZAMError::FromCode(0xFFFF).Text()), u"未知のエラーコードです。");
}

}  // namespace
}  // namespace pimora
