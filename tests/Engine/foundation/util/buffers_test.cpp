/*
 * Tests TVEFiFoBuffer, a ring buffer whose capacity is one byte less than its size. Write and Read
 * move all the requested bytes or none and return -1 when they cannot. SavePositions and
 * RestorePositions bring back earlier read and write positions, and Allocate replaces the storage
 * and empties the buffer.
 */
#include "Engine/foundation/util/VEBuffers.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk;

namespace {

TEST(FiFoBuffer, KeepsOneByteFreeAndRefusesWholeTransfersItCannotMake) {
  TVEFiFoBuffer fifo(8);
  EXPECT_EQ(fifo.GetFree(), 7);
  EXPECT_EQ(fifo.Write("12345678", 8), -1);
  EXPECT_EQ(fifo.GetUsed(), 0);
  EXPECT_EQ(fifo.Write("1234567", 7), 7);
  EXPECT_EQ(fifo.GetFree(), 0);
  EXPECT_EQ(fifo.Write("x", 1), -1);
  // A zero-length Write fails with -1, while a zero-length Read succeeds with 0.
  EXPECT_EQ(fifo.Write("x", 0), -1);

  char out[8] = {};
  EXPECT_EQ(fifo.Read(out, 3), 3);
  EXPECT_EQ(std::string(out, 3), "123");
  // Write position 7: three bytes wrap past the end of the storage.
  EXPECT_EQ(fifo.Write("abc", 3), 3);
  EXPECT_EQ(fifo.GetUsed(), 7);
  EXPECT_EQ(fifo.Read(out, 7), 7);
  EXPECT_EQ(std::string(out, 7), "4567abc");
  EXPECT_EQ(fifo.GetUsed(), 0);
}

TEST(FiFoBuffer, ShortReadTakesNothing) {
  TVEFiFoBuffer fifo(8);
  ASSERT_EQ(fifo.Write("abcd", 4), 4);
  char out[5] = {};
  // Asking for five of four stored bytes returns -1 and consumes none of them.
  EXPECT_EQ(fifo.Read(out, 5), -1);
  EXPECT_EQ(fifo.Read(out, -1), -1);
  EXPECT_EQ(fifo.GetUsed(), 4);
  EXPECT_EQ(fifo.Read(out, 0), 0);
  EXPECT_EQ(fifo.Read(out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
}

TEST(FiFoBuffer, SavedPositionsComeBackAndAllocateClears) {
  TVEFiFoBuffer fifo(16);
  fifo.Write("hello", 5);
  fifo.SavePositions();
  char out[5];
  fifo.Read(out, 5);
  fifo.Write("xy", 2);
  fifo.RestorePositions();
  EXPECT_EQ(fifo.GetUsed(), 5);
  fifo.Read(out, 5);
  EXPECT_EQ(std::string(out, 5), "hello");
  fifo.Lock();
  // Allocate runs between Lock and Unlock and leaves a new, empty storage of four bytes.
  fifo.Allocate(4);
  fifo.Unlock();
  EXPECT_EQ(fifo.GetSize(), 4);
  EXPECT_EQ(fifo.GetUsed(), 0);
  fifo.RestorePositions();  // what was saved belonged to the old storage
  EXPECT_EQ(fifo.GetUsed(), 0);
  TVEFiFoBuffer empty(0);
  EXPECT_EQ(empty.GetFree(), 0);
  EXPECT_EQ(empty.Write("a", 1), -1);
  EXPECT_EQ(empty.Read(out, 0), 0);
}

}  // namespace
