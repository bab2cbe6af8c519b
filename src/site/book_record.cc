/*
 * Guards the fields by position: a short record throws and is not read past its end.
 */
#include "site/book_record.h"

#include "runtime/failure.h"

namespace site {

const std::string& BookRecord::field(std::size_t index) const {
  if (fields.size() <= index) throw Failure("所选书籍的信息不完整,找不到书籍地址");
  return fields[index];
}

}  // namespace site
