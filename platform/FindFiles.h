// Folder enumeration: the entries of one folder, one at a time.
#pragma once

#include <string>
#include <string_view>

// Attribute bits of an entry.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;     // the name begins with "."
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;  // a folder, or a link that leads to one
inline constexpr int faArchive = 0x20;
inline constexpr int faSymLink = 0x400;   // a symbolic link, whatever it leads to
inline constexpr int faAnyFile = 0x3F;

struct FindEnumeration;

// One entry of an open enumeration, and the enumeration itself.
// Ends its enumeration, if still open, when it goes out of scope.
struct TSearchRec {
  std::string Name;  // the entry's name, bytes as the system gives them
  int Attr = 0;
  FindEnumeration* FindHandle = nullptr;

  TSearchRec() = default;
  TSearchRec(const TSearchRec&) = delete;
  TSearchRec& operator=(const TSearchRec&) = delete;
  ~TSearchRec();
};

// Opens the folder part of pattern (up to its last PathDelim; the current
// folder when it has none) and puts its first entry whose name matches the
// rest of the pattern ("*" and "*.*" match every name) and whose hidden,
// system, volume and folder bits all lie within attr into rec. Returns 0, or
// an error code when the folder cannot be opened or holds no such entry.
int FindFirst(std::string_view pattern, int attr, TSearchRec& rec);

// Puts the next matching entry into rec. Returns 0, or an error code when
// there are no more entries or reading the folder fails.
int FindNext(TSearchRec& rec);

// Releases the enumeration of rec; harmless when it never began or has ended.
void FindClose(TSearchRec& rec);
