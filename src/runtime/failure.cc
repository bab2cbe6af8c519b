/*
 * Rethrows the exception to sort it by type, Failure before its base std::exception; `thrown` must
 * not be null.
 */
#include "runtime/failure.h"

Failure as_failure(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::exception& failure) {
    return Failure(failure.what());
  } catch (...) {
    return Failure("发生未知错误");
  }
}
