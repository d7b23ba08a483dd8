// Matches, searches and replaces with compiled usage patterns.

#include <map>
#include <optional>

#include "base/text/narrow_string.h"
#include "base/text/usage_pattern.h"

namespace pimora {
namespace {

using Kind = EUsageToken::Kind;

constexpr int kNotFound = -1;
constexpr char16_t kSyntaxError[] = u"書式構文のエラー";
constexpr char16_t kTextMismatch[] = u"文字列が一致しません。";

// As kNotFound is -1, the larger of the two is the place that was found, or -1 when neither was:
// -1 and 7 give 7, while 4 and 7 give 4.
int Nearer(int first, int second) {
  if (first == kNotFound || second == kNotFound) return std::max(first, second);
  return std::min(first, second);
}

// The decimal number that a reference of a format starts with: white space, an optional sign and
// digits, which the first other character ends. None for a negative one or one without digits.
std::optional<size_t> ReadPartNumber(std::u16string_view reference) {
  EStreamWideString text(reference);
  text.SkipWhiteSpace();
  const bool is_negative = text.PeekChar() == u'-';
  if (is_negative || text.PeekChar() == u'+') text.Advance();
  text.SkipWhiteSpace();
  if (!IsDecimalDigit(text.PeekChar())) return std::nullopt;

  // The cap keeps a long run of digits from overflowing. A capped number then fails the caller's
  // comparison with the number of parts.
  constexpr size_t kBeyondAnyPart = size_t{1} << 32;
  size_t number = 0;
  for (; IsDecimalDigit(text.PeekChar()); text.Advance()) {
    number = std::min(number * 10 + static_cast<size_t>(text.PeekChar() - u'0'), kBeyondAnyPart);
  }
  return is_negative && number != 0 ? std::nullopt : std::optional(number);
}

// Holds where a match reports to. A failed match leaves the subject and the parts as they were.
class UsageMatcher {
 public:
  UsageMatcher(EStreamWideString& subject, EWideString* error_text, UsageParts* parts)
      : subject_(subject), error_text_(error_text), parts_(parts) {}

  ZAMError MatchSequence(const EUsageToken& sequence, int first = 0) {
    return UndoOnFailure([&] { return MatchChildren(sequence, first); });
  }

  ZAMError MatchElement(const EUsageToken& element) {
    return UndoOnFailure([&] { return MatchKind(element); });
  }

 private:
  // Runs `match` and, if it fails, puts back the position and drops the parts added since, so the
  // matching code below may return from the middle of its work. The error text is not restored,
  // since it carries the message.
  template <class Match>
  ZAMError UndoOnFailure(Match match) {
    const int start = subject_.GetPosition();
    const size_t part_count = PartCount();
    const ZAMError result = match();
    if (result.Failed()) {
      subject_.SetPosition(start);
      if (parts_ != nullptr) parts_->resize(part_count);
    }
    return result;
  }

  size_t PartCount() const { return parts_ != nullptr ? parts_->size() : 0; }
  UsageMatcher Silent() const { return {subject_, nullptr, parts_}; }

  // With an error text the message is copied, so it may be a temporary one. Without it the pointer
  // itself is returned, so `message` must then be a constant.
  ZAMError Fail(const char16_t* message) const {
    return error_text_ != nullptr ? (*error_text_ = message).c_str() : message;
  }

  // Goes through the children once, from left to right, without backtracking: what an element has
  // consumed stays consumed, and a later mismatch fails the sequence. Elements that depend on
  // their neighbours or need care with the parts are handled here, the others by MatchKind. GetAt
  // gives null past the last child, which ends the loop.
  ZAMError MatchChildren(const EUsageToken& sequence, int first) {
    int capture_start = kNotFound;
    int previous_start = kNotFound;
    for (int i = first; const EUsageToken* element = sequence.GetAt(i); ++i) {
      const int start = subject_.GetPosition();
      switch (element->kind) {
        case Kind::kSkipText:
        case Kind::kSkipTokens:
          RETURN_IF_ERROR(SkipToElementAfter(sequence, i));
          break;
        case Kind::kRepeat:
          // An element that consumed nothing here would only do the same again.
          if (i > 0 && previous_start != start) Repeat(*sequence.GetAt(i - 1));
          break;
        case Kind::kCaptureStart:
          capture_start = start;
          break;
        case Kind::kCaptureEnd:
          // A part is added at its ')', so the captures of a group between the two brackets come
          // first: "(a [(b)])" on "a b" gives "b", then "a b".
          if (capture_start != kNotFound && parts_ != nullptr) {
            parts_->emplace_back(subject_.GetTextSince(capture_start));
          }
          capture_start = kNotFound;
          break;
        case Kind::kOptional:
          // A group that does not match is passed over, but its captures still take up their
          // numbers: "[(%n)](%t)" on "abc" gives an empty part 0 and "abc" as part 1.
          if (Silent().MatchSequence(*element).Failed()) AddEmptyParts(*element);
          break;
        case Kind::kAlternatives:
          RETURN_IF_ERROR(MatchAlternativesKeepingNumbers(*element));
          break;
        case Kind::kSequence:
          RETURN_IF_ERROR(MatchSequence(*element));
          break;
        default:
          RETURN_IF_ERROR(MatchKind(*element));
      }
      previous_start = start;
    }
    return zamErrSuccess;
  }

  // Moves to the nearest place where the elements after the skip could start. No later place is
  // tried if they then fail to match there. A skip with nothing decisive after it, such as a final
  // "%s", finds no place and fails.
  ZAMError SkipToElementAfter(const EUsageToken& sequence, int index) {
    const bool by_tokens = sequence.GetAt(index)->kind == Kind::kSkipTokens;
    const int found = subject_.SearchUsage(
        sequence, index + 1, by_tokens ? UsageSearchMode::kTokens : UsageSearchMode::kCharacters);
    if (found == kNotFound) return Fail(u"適合する書式が見つかりません。");
    subject_.SetPosition(found);
    return zamErrSuccess;
  }

  // The element before the '*' has already had its turn in MatchChildren, so this adds as many
  // further rounds as possible. A round that moves nothing counts as a failure; otherwise white
  // space, which matches even when there is none, would loop forever. Each round of a group that
  // matches appends its captures again.
  void Repeat(const EUsageToken& element) {
    const auto match_and_advance = [&] {
      const int start = subject_.GetPosition();
      RETURN_IF_ERROR(Silent().MatchKind(element));
      return SuccessIf(subject_.GetPosition() != start);
    };
    while (UndoOnFailure(match_and_advance).Succeeded()) {
    }
  }

  void AddEmptyParts(const EUsageToken& branch) {
    if (parts_ != nullptr)
      parts_->resize(PartCount() + static_cast<size_t>(branch.CountCaptures()));
  }

  // Takes the first alternative that matches and gives each of the others empty parts, so that a
  // capture has the same number whichever one matched. "{(a)|(b)}" on "b" gives an empty part 0
  // and "b" as part 1.
  ZAMError MatchAlternativesKeepingNumbers(const EUsageToken& group) {
    ZAMError result = kTextMismatch;
    for (const EUsageToken* alternative : group) {
      if (result.Failed()) {
        result = MatchSequence(*alternative);
        if (result.Succeeded()) continue;
      }
      AddEmptyParts(*alternative);
    }
    // Alternatives that failed before the matching one may have left a message.
    if (result.Succeeded() && error_text_ != nullptr) error_text_->SetLength(0);
    return result;
  }

  ZAMError MatchAnyAlternative(const EUsageToken& group) {
    ZAMError result = kTextMismatch;
    for (const EUsageToken* alternative : group) {
      result = MatchSequence(*alternative);
      if (result.Succeeded()) break;
    }
    return result;
  }

  // One element on its own. May leave the subject anywhere when it fails.
  ZAMError MatchKind(const EUsageToken& element) {
    switch (element.kind) {
      case Kind::kToken:
      case Kind::kLiteral:
        return MatchText(element);
      case Kind::kWhiteSpace:
        subject_.SkipWhiteSpace();
        return zamErrSuccess;
      case Kind::kSkipToCharacter:
        return SkipToCharacter(element);
      case Kind::kAnyToken:
        subject_.ReadTokenKind();
        return zamErrSuccess;
      case Kind::kDecimalNumber:
        return MatchDecimalNumber();
      case Kind::kEndOfText:
        return subject_.IsEndOfStream() ? zamErrSuccess : Fail(u"末尾に不正な文字を発見しました。");
      case Kind::kCharacterSet:
        return MatchCharacterSet(element);
      // MatchChildren forgives an optional group that does not match, but here it has to match.
      // Repeat relies on that to notice when the rounds end.
      case Kind::kOptional:
        return MatchSequence(element);
      case Kind::kAlternatives:
        return MatchAnyAlternative(element);
      // These succeed without consuming, so a search for a skip ends at once where it began: a
      // skip can start anywhere.
      case Kind::kSkipText:
      case Kind::kSkipTokens:
      case Kind::kSequence:
        return zamErrSuccess;
      case Kind::kRepeat:
      case Kind::kCaptureStart:
      case Kind::kCaptureEnd:
        break;
    }
    return Fail(kTextMismatch);
  }

  // A token must equal the whole token that the subject's rules read at the position, a literal
  // just the next characters: on "iffy" the token "if" fails and the literal "if" matches. Advance
  // stops at the end, so a rest that is too short gives a mismatch.
  ZAMError MatchText(const EUsageToken& element) {
    const int start = subject_.GetPosition();
    if (element.kind == Kind::kToken) {
      subject_.ReadTokenKind();
    } else {
      subject_.Advance(element.text.size());
    }
    const std::u16string_view found = subject_.GetTextSince(start);
    if (element.ignores_case ? EqualsNoCase(found, element.text) : found == element.text) {
      return zamErrSuccess;
    }
    // Without an error text, Fail would hand back a pointer into the temporary string built below,
    // so the constant is returned instead.
    if (error_text_ == nullptr) return kTextMismatch;
    return Fail((EWideString(found) + u" が " + element.text + u" と一致しません。").c_str());
  }

  // Leaves the position on the character, for a following element to match.
  ZAMError SkipToCharacter(const EUsageToken& element) {
    subject_.SkipToChar(element.text.GetAt(0));
    if (!subject_.AtEnd()) return zamErrSuccess;
    if (error_text_ == nullptr) return u"閉じ記号が見つかりません。";
    return Fail((EWideString(element.text.c_str()) + u" 記号が見つかりません。").c_str());
  }

  ZAMError MatchDecimalNumber() {
    // AcceptChar also skips the white space before the sign. As more may follow the sign, "- 12"
    // matches as a whole. A radix suffix is left unread.
    subject_.AcceptChar(u"+-");
    subject_.SkipWhiteSpace();
    if (!IsDecimalDigit(subject_.PeekChar())) return Fail(u"10進数字列ではありません。");
    subject_.SkipWhile(IsDecimalDigit<char16_t>);
    return zamErrSuccess;
  }

  ZAMError MatchCharacterSet(const EUsageToken& element) {
    const auto accepts = [&element](char16_t ch) {
      return (element.set.Contains(ch) || element.text.Find(ch) >= 0) != element.is_negated;
    };
    // The end has to be tested separately: PeekChar gives 0 there, which a negated set could
    // accept.
    if (subject_.AtEnd() || !accepts(subject_.PeekChar()))
      return Fail(u"文字コードが適合しません。");
    subject_.Advance();
    if (element.is_repeated) subject_.SkipWhile(accepts);
    return zamErrSuccess;
  }

  EStreamWideString& subject_;
  EWideString* error_text_;
  UsageParts* parts_;
};

// One search from the subject's position. It finds where the next element could start; whether the
// rest of the pattern matches there is the caller's question.
//
// A search that finds nothing decisive in a group goes on with what follows the group. That goes on
// in a loop over the enclosing sequence rather than by recursion, so that a pattern of many groups
// in a row cannot exhaust the stack: only nesting recurses, and the compiler bounds it.
class UsageSearch {
 public:
  // Meant for a single search: the cached results hold for one position of the subject and one
  // mode. Scan therefore puts the position back each time.
  UsageSearch(EStreamWideString& subject, UsageSearchMode mode) : subject_(subject), mode_(mode) {}

  // From the element at `first` on, and past the sequence's end into the sequences that hold it.
  int FindFrom(const EUsageToken& sequence, int first) {
    // Without `goes_on` the sequence has settled the matter, even if it found no place. Otherwise
    // the nearer of its own place and that of the continuation counts.
    const Found found = FindWithin(sequence, first);
    if (!found.goes_on) return found.place;
    return Nearer(found.place, WithoutEnd(FindAfter(sequence), found.drops_end));
  }

  int FindElement(const EUsageToken* sequence, int index, const EUsageToken& element) {
    if (element.kind == Kind::kOptional) {
      const int found = FindFrom(element, 0);
      return found != kNotFound || sequence == nullptr ? found : FindFrom(*sequence, index + 1);
    }
    if (element.kind != Kind::kAlternatives) return Scan(element);

    int nearest = kNotFound;
    for (const EUsageToken* alternative : element) {
      nearest = Nearer(nearest, FindFrom(*alternative, 0));
    }
    return WithoutEnd(nearest, true);
  }

 private:
  // What the elements of one sequence, from some index to its end, give.
  struct Found {
    // The nearest place found so far.
    int place = kNotFound;
    // Nothing decided it, so the elements after the sequence count too.
    bool goes_on = false;
    // Those lie inside alternatives, where a place at the end of the text counts as none.
    bool drops_end = false;
  };

  // Groups lead to the same continuation along many paths. Each is searched once.
  Found FindWithin(const EUsageToken& sequence, int first) {
    // Searching the contents inserts further entries while `entry` is held. That works because the
    // iterators of std::map survive an insertion; a container that moves its entries would not do.
    const auto [entry, is_new] = results_.try_emplace({&sequence, first});
    if (is_new) entry->second = FindFirstSignificant(sequence, first);
    return entry->second;
  }

  // Walks over elements that may match nothing, collecting places, until one element decides.
  // Reaching the end without one sets `goes_on` and leaves the rest to the caller.
  Found FindFirstSignificant(const EUsageToken& sequence, int first) {
    Found found;
    const auto add = [&found, this](int place) {
      found.place = Nearer(found.place, WithoutEnd(place, found.drops_end));
    };
    for (int i = first; const EUsageToken* element = sequence.GetAt(i); ++i) {
      switch (element->kind) {
        case Kind::kWhiteSpace:
        case Kind::kCaptureStart:
        case Kind::kCaptureEnd:
          break;
        case Kind::kRepeat:
          // What follows the repeat counts in any case, so only the repeated element's own start
          // is added here.
          if (i > 0) add(FindOwnStart(*sequence.GetAt(i - 1)));
          break;
        case Kind::kOptional: {
          // The group's content, else what follows it.
          const Found inside = FindWithin(*element, 0);
          add(inside.place);
          // A place inside wins even over a nearer one behind the group: "[x]y" on "y x" gives 2,
          // not 0. If the content decides nothing or is not found, the elements after the group
          // count as well.
          if (!inside.goes_on && inside.place != kNotFound) return found;
          break;
        }
        case Kind::kAlternatives: {
          bool any_goes_on = false;
          // All the alternatives are searched, since the nearest place may belong to a later one:
          // "{a|b}" on "x b a" gives 2. The walk stops after them if each one decided. If one of
          // them can match nothing, what follows the group counts too.
          for (const EUsageToken* alternative : *element) {
            const Found inside = FindWithin(*alternative, 0);
            add(WithoutEnd(inside.place, true));
            any_goes_on = any_goes_on || inside.goes_on;
          }
          if (!any_goes_on) return found;
          found.drops_end = true;
          break;
        }
        default:
          add(Scan(*element));
          return found;
      }
    }
    found.goes_on = true;
    return found;
  }

  // Where the element can start, without looking past it.
  int FindOwnStart(const EUsageToken& element) {
    if (element.kind == Kind::kOptional) return FindWithin(element, 0).place;
    if (element.kind != Kind::kAlternatives) return Scan(element);
    int nearest = kNotFound;
    for (const EUsageToken* alternative : element) {
      nearest = Nearer(nearest, FindWithin(*alternative, 0).place);
    }
    return WithoutEnd(nearest, true);
  }

  // An alternative is not followed by its siblings, so the way up starts from the group that holds
  // them. Above the root there is nothing more to search.
  int FindAfter(const EUsageToken& sequence) {
    const EUsageToken* node = &sequence;
    if (node->parent != nullptr && node->parent->kind == Kind::kAlternatives) node = node->parent;
    if (node->parent == nullptr) return kNotFound;
    return FindFrom(*node->parent, node->parent->Find(node) + 1);
  }

  int WithoutEnd(int place, bool drops_end) const {
    return drops_end && place == subject_.GetLength() ? kNotFound : place;
  }

  // Tries the element at one position after another. AtEnd is tested after a failure, so the end
  // of the text is tried as well and kEndOfText can be found there. Tokens are looked for token by
  // token: going by characters, the token "cat" would be found inside "concat".
  int Scan(const EUsageToken& element) {
    const bool by_characters =
        mode_ == UsageSearchMode::kCharacters &&
        (element.kind == Kind::kLiteral || element.kind == Kind::kCharacterSet);
    const int start = subject_.GetPosition();
    int place = start;
    while (subject_.MatchUsageToken(element).Failed()) {
      if (subject_.AtEnd()) {
        place = kNotFound;
        break;
      }
      if (by_characters) {
        subject_.Advance();
      } else {
        StepOverToken();
      }
      place = subject_.GetPosition();
    }
    subject_.SetPosition(start);
    return place;
  }

  // In script source, a search by tokens does not look inside strings and brackets.
  void StepOverToken() {
    if (mode_ == UsageSearchMode::kTokens) {
      subject_.SkipToken();
    } else {
      subject_.ReadTokenKind();
    }
    // Tokens are read right at the position, so the next try has to begin on one.
    subject_.SkipWhiteSpace();
  }

  EStreamWideString& subject_;
  UsageSearchMode mode_;
  std::map<std::pair<const EUsageToken*, int>, Found> results_;
};

}  // namespace

ZAMError EStreamWideString::MatchUsage(const EUsageToken& sequence, int first,
                                       EWideString* error_text, UsageParts* parts) {
  return UsageMatcher(*this, error_text, parts).MatchSequence(sequence, first);
}

ZAMError EStreamWideString::MatchUsageToken(const EUsageToken& element, EWideString* error_text,
                                            UsageParts* parts) {
  return UsageMatcher(*this, error_text, parts).MatchElement(element);
}

int EStreamWideString::SearchUsage(const EUsageToken& sequence, int first, UsageSearchMode mode) {
  return UsageSearch(*this, mode).FindFrom(sequence, first);
}

int EStreamWideString::SearchUsageToken(const EUsageToken* sequence, int index,
                                        const EUsageToken& element, UsageSearchMode mode) {
  return UsageSearch(*this, mode).FindElement(sequence, index, element);
}

ZAMError EStreamWideString::IsMatchUsage(EStreamWideString& pattern, EWideString& error_text,
                                         UsageParts* parts) {
  EUsageToken root;
  // A compile error gets a prefix and leaves `parts` untouched. The returned message points into
  // `error_text`.
  if (CompileUsage(root, pattern, error_text).Failed()) {
    error_text = EWideString(kSyntaxError) + u"：" + error_text;
    return error_text.c_str();
  }
  error_text.SetLength(0);
  if (parts != nullptr) parts->clear();
  return MatchUsage(root, 0, &error_text, parts);
}

ZAMError EStreamWideString::IsMatchUsage(std::u16string_view pattern, EWideString& error_text,
                                         UsageParts* parts) {
  EStreamWideString stream(pattern);
  return IsMatchUsage(stream, error_text, parts);
}

int EStreamWideString::FindUsage(EStreamWideString& pattern, UsageSearchMode mode) {
  EUsageToken root;
  EWideString error_text;
  // To the caller, a pattern that does not compile looks like one that is not found.
  if (CompileUsage(root, pattern, error_text).Failed()) return kNotFound;
  return SearchUsage(root, 0, mode);
}

int EStreamWideString::FindUsage(std::u16string_view pattern, UsageSearchMode mode) {
  EStreamWideString stream(pattern);
  return FindUsage(stream, mode);
}

ZAMError EStreamWideString::ReplaceUsage(EWideString& output, EStreamWideString& pattern,
                                         std::u16string_view format, UsageSearchMode mode) {
  EUsageToken root;
  EWideString error_text;
  if (CompileUsage(root, pattern, error_text).Failed()) {
    output.SetLength(0);
    return kSyntaxError;
  }

  EWideString result;
  // Everything before `copied` is already in `result`. It moves on after a successful match alone,
  // so text where the pattern failed to match goes in later, as part of `skipped` or with the rest
  // at the end.
  int copied = GetPosition();
  for (int found = 0; (found = SearchUsage(root, 0, mode)) != kNotFound;) {
    SetPosition(found);
    const std::u16string_view skipped = GetTextSince(copied);
    UsageParts parts;
    if (MatchUsage(root, 0, nullptr, &parts).Succeeded()) {
      EWideString replacement = format;
      ExpandUsageFormat(replacement, parts);
      result += skipped;
      result += replacement;
      copied = GetPosition();
    }
    // After a failed or an empty match the position is still `found`. One step forward keeps the
    // search from giving the same place again. The character stepped over is copied later, as
    // `copied` stays before it.
    if (GetPosition() != found) continue;
    if (AtEnd()) break;
    Advance();
  }
  SetPosition(copied);
  result += GetRest();
  // Assigned last, so `output` may be the searched text itself or the one that `format` views.
  output = std::move(result);
  return zamErrSuccess;
}

ZAMError EStreamWideString::ReplaceUsage(EWideString& output, std::u16string_view pattern,
                                         std::u16string_view format, UsageSearchMode mode) {
  EStreamWideString stream(pattern);
  return ReplaceUsage(output, stream, format, mode);
}

void EStreamWideString::ExpandUsageFormat(EWideString& format, const UsageParts& parts) {
  EWideString result;
  int copied = 0;
  for (;;) {
    // Takes the '%' signs in pairs, from left to right: with the parts "a" and "b", "%1%-%0%"
    // becomes "b-a". Inserted parts are not scanned again, so a '%' in them stays. A sign without
    // a partner is copied with the rest of the format.
    const int open = format.Find(u'%', copied);
    const int close = open < 0 ? kNotFound : format.Find(u'%', open + 1);
    if (close < 0) break;
    result += format.Middle(copied, open - copied);
    copied = close + 1;

    const std::u16string_view reference = format.view().substr(open + 1, close - open - 1);
    if (reference.empty()) result += u'%';
    // A reference that is no number, or whose part does not exist, leaves nothing in the result.
    if (const std::optional<size_t> number = ReadPartNumber(reference)) {
      if (*number < parts.size()) result += parts[*number];
    }
  }
  format = std::move(result) + format.Middle(copied);
}

}  // namespace pimora
