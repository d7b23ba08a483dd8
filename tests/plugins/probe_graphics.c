// Checks of the tables of Sprite, Window, Resource and InputFilter.
#include <pthread.h>

#include "pimora/graphics.h"
#include "probe.h"

// The pitch is in bytes, so the line is found before the cast to 32-bit pixels; the image must
// have 32 bits per pixel. The top byte is masked off, which leaves the colour alone to compare.
static uint32_t PixelAt(const RTMImageBuffer* image, int32_t x, int32_t y) {
  return ((const uint32_t*)(image->first_line + y * image->pitch))[x] & 0xFFFFFF;
}

// values: two empty Sprites.
RTMResult CheckSprite(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)engine;
  RTM_SPRITE_INTERFACE* scene = FIND(values[0], RTM_SPRITE_INTERFACE);
  RTM_SPRITE_INTERFACE* child = FIND(values[1], RTM_SPRITE_INTERFACE);
  CHECK(!FIND(values[0], RTM_RESOURCE_INTERFACE) && !CALL0(scene, GetImage));
  // The product of these sides is far beyond 32 bits, so the call must refuse it instead of
  // working with a wrapped size.
  CHECK(CALL(scene, CreateImage, RTM_IMAGE_RGB, INT32_MAX, INT32_MAX) == RTM_FAILURE);
  CHECK(CALL(scene, CreateImage, RTM_IMAGE_GREY, 8, 4) == 0);
  CHECK(CALL0(scene, GetImage)->bits_per_pixel == 8);
  // Creating again replaces the grey image. The pixel checks below need the 32-bit one.
  CHECK(CALL(scene, CreateImage, RTM_IMAGE_RGB, 8, 4) == 0);
  CALL(scene, SetBackColor, 0x0000FF, 1);
  CALL0(scene, CreateZBuffer);
  CHECK(CALL0(scene, GetZBuffer)->width == 8);
  CHECK(CALL0(scene, DeleteZBuffer) == 0 && !CALL0(scene, GetZBuffer));
  CALL(scene, SetScreenPosition, &(RTMVector){1, 2, 3});
  CHECK(CALL0(scene, GetScreenPosition)->z == 3);

  // The child shows the right half of our own memory.
  static uint32_t pixels[] = {0x111111, 0xFF0000, 0x222222, 0x00FF00};
  // Static like its pixels, because the child refers to this memory instead of copying it. Two
  // pixels of 4 bytes make the pitch of 8.
  static RTMImageBuffer picture = {
      RTM_IMAGE_VIEW_HEADER, RTM_IMAGE_RGB, (uint8_t*)pixels, NULL, 0, 2, 2, 32, 8, 0};
  CALL(child, CreateImageReference, &picture, &(RTMRect){1, 0, 1, 1});
  CALL(child, SetPosition, 5, 1);
  CALL(child, SetVisible, 2);
  CHECK(CALL(scene, AddSprite, 7, child) == 0 && CALL0(child, GetPriority) == 7);
  CHECK(CALL0(child, GetParent) == values[0] && !CALL0(child, GetWindowHandle));
  // The scene is already the child's parent, so this would close a ring.
  CHECK(CALL(child, AddSprite, 0, scene) == RTM_FAILURE);
  CALL(scene, InvalidateRect, NULL);
  CALL0(scene, Update);
  const RTMImageBuffer* image = CALL0(scene, GetImage);
  CHECK(PixelAt(image, 5, 1) == 0xFF0000 && PixelAt(image, 5, 2) == 0x00FF00);
  // Just left of the child, the back colour must still show.
  CHECK(PixelAt(image, 4, 1) == 0x0000FF);

  RTMSpriteParam parameter;
  CALL(child, GetParameter, &parameter);
  CHECK(parameter.ptDstPos.x == 5 && parameter.rCrossingAngle == 90);
  // The whole set is read, one member changed and all of it written back, so the other settings
  // stay as they were.
  parameter.nTransparency = 30;
  CALL(child, SetParameter, &parameter);
  CHECK(CALL0(child, GetTransparency) == 30);

  RTMPoint position;
  CALL(child, SetBezierCurve, (RTMVector2D[]){{0, 0}, {1, 1}, {2, 2}, {30, 20}}, 4, NULL, 0, NULL,
       0);
  CALL(child, SetBlendingEnvelope, (double[]){0, 0.1, 0.2, 0.5}, 4);
  CALL(child, BeginActivation, &(int32_t){1000}, 1, 0);
  CHECK(CALL0(child, IsActivation) == 1);
  // Ends the movement at once instead of letting it run. The child must then stand at the last
  // point of the curve, 30, 20, and the last envelope value, 0.5, comes out as a degree of 128.
  CALL0(child, FinishActivation);
  CALL(child, GetPosition, &position);
  CHECK(CALL0(child, GetBlendDegree) == 128);
  CHECK(position.x == 30 && position.y == 20);

  CHECK(CALL(scene, RemoveSprite, child) == 0 && !CALL0(child, GetParent));
  CALL(child, AttachImage, values[0]);
  // The same pointer, so the image is shared and not copied.
  CHECK(CALL0(child, GetImage) == image);
  return RTM_SUCCESS;
}

// Never gives 0, which is what the answer starts with; a call that did not run can thus be told
// from one that ran on the wrong thread.
static intptr_t IsAnotherThread(void* thread) {
  return pthread_equal(*(pthread_t*)thread, pthread_self()) ? -1 : 1;
}

// values: a Window without a display, which is left with one.
RTMResult CheckWindow(RTMServiceTable* engine, RTM_OBJECT** values) {
  RTM_WINDOW_INTERFACE* window = FIND(values[0], RTM_WINDOW_INTERFACE);
  RTMWindowCommand command = {0};
  // This table is found only by its name in capitals.
  CHECK(!CALL(values[0], FindInterface, u"rtm_window_interface"));
  // Without a display, Unlock succeeds although this check has taken no lock. With one, the
  // surplus Unlock further down must fail.
  CHECK(CALL(window, GetCommand, &command, 0, 1) == 1 && CALL0(window, Unlock) == 0);
  CALL0(engine, CreateDrawDevice);
  CHECK(CALL(window, CreateDisplay, "probe", 0, 64, 48, 0, 0) == 0);
  const intptr_t handle = CALL0(window, GetWindowHandle);
  CHECK(handle && CALL0(FIND(values[0], RTM_SPRITE_INTERFACE), GetWindowHandle) == handle);

  // Each of these waits for the window's thread, which wants the lock.
  RTMSize size;
  pthread_t this_thread = pthread_self();
  intptr_t answer = 0;
  // Held across the next three calls. They would hang if they did not let the window's thread have
  // the lock while they wait for it.
  CHECK(CALL(window, Lock, 60000) == 0);
  CHECK(CALL(window, ChangeDisplaySize, 128, 96, 0, 0) == 0);
  CALL0(window, UpdateWindow);
  // The addresses of locals can be handed over because the answer is there when the call returns.
  CHECK(CALL(window, CallOnWindowThread, IsAnotherThread, &this_thread, &answer, 0) == 0);
  // The first success shows that the lock came back to us after those waits, the failure that it
  // was held just once.
  CHECK(CALL0(window, Unlock) == 0 && CALL0(window, Unlock) == RTM_FAILURE);
  CALL(window, GetRequestedSize, &size);
  CHECK(answer == 1 && size.width == 128 && size.height == 96);

  CALL(window, QueueCommand, u"menu\\start", 1, 2);
  // With a last argument of 0 the command is read but stays queued; with 1 it is taken out, so the
  // next call times out.
  CHECK(CALL(window, GetCommand, &command, 0, 0) == 0 &&
        CALL(window, GetCommand, &command, 0, 1) == 0);
  CHECK(CALL(window, GetCommand, &command, 0, 1) == RTM_TIMEOUT);
  // The id is the part after the backslash, the full id the whole path.
  CHECK(Equals(TextOf(command.id), u"start") && Equals(TextOf(command.full_id), u"menu\\start"));
  CHECK(command.notification == 1 && command.parameter == 2);
  CALL0(command.id, Release);
  CALL0(command.full_id, Release);
  return RTM_SUCCESS;
}

// values: an InputFilter and a Window with a display.
RTMResult CheckInputFilter(RTMServiceTable* engine, RTM_OBJECT** values) {
  RTM_INPUT_FILTER_INTERFACE* filter = FIND(values[0], RTM_INPUT_FILTER_INTERFACE);
  CHECK(CALL(filter, LoadInputFilter, u"missing.xml", engine) == RTM_FAILURE);
  // The first object is the filter itself, which is no Window and must be refused.
  CHECK(CALL(filter, OpenFilter, 0, values[0]) == RTM_FAILURE);
  CHECK(CALL(filter, OpenFilter, 0, values[1]) == 0);

  RTMInputEvent event;
  // Starts at values a centred stick does not give, so the zeros below prove that the call wrote
  // them.
  RTMVector stick = {9, 9, 9};
  RTMPoint cursor;
  CALL(filter, FlushInputQueue, 16);
  CHECK(CALL(filter, GetInputEvent, &event, 0) == RTM_TIMEOUT);
  CHECK(CALL(filter, GetStickPosition, &stick, 0) == 0 && stick.x == 0 && stick.y == 0);
  // Answers 1 on success, unlike the calls around it, which answer 0.
  CHECK(CALL(filter, MoveCursorPos, 11, 7) == 1);
  CALL(filter, GetCursorPos, &cursor);
  CHECK(cursor.x == 11 && cursor.y == 7);
  return CALL0(filter, CloseFilter);
}

// A second of 8-bit silence.
static void WriteWave(RTMServiceTable* engine, const char* name) {
  static const uint32_t header[] = {0x46464952, 8036, 0x45564157, 0x20746D66, 16,  0x10001,
                                    8000,       8000, 0x80001,    0x61746164, 8000};
  RTMStreamInterface* stream = CALL(engine, OpenFile, name, RTM_OPEN_CREATE | RTM_OPEN_WRITE);
  CALL(stream, Write, header, sizeof header);
  // 2000 writes of 4 bytes give the 8000 bytes that the last number of the header announces.
  for (int count = 0; count < 2000; ++count) CALL(stream, Write, &(uint32_t){0x80808080}, 4);
  CALL0(stream, Release);
}

// values: two empty Resources.
RTMResult CheckResource(RTMServiceTable* engine, RTM_OBJECT** values) {
  RTM_RESOURCE_INTERFACE* sound = FIND(values[0], RTM_RESOURCE_INTERFACE);
  RTM_RESOURCE_INTERFACE* other = FIND(values[1], RTM_RESOURCE_INTERFACE);
  CALL0(engine, OpenSoundDevice);
  WriteWave(engine, "quiet.wav");
  CHECK(CALL(sound, LoadSoundFile, u"quiet.wav", -1, engine) == 0);
  CHECK(CALL(sound, PlayFrom, 0, -1, 1, 0, 0) == 0 && CALL0(sound, IsPlaying) == 1);

  float left = 0;
  float right = 0;
  // The last of the four points is the volume to end at, and it must hold at once. Both of its
  // numbers are exact in a float, so == is a fair comparison.
  CALL(sound, SetVolumeEnvelope, (RTMStereoVolume[]){{1, 1}, {1, 1}, {1, 1}, {0.25F, 0.5F}}, 0);
  CALL(sound, GetVolume, &left, &right);
  CHECK(left == 0.25F && right == 0.5F);
  // Set through one Resource and read through the other, so this volume is not kept per object.
  CHECK(CALL(sound, SetTotalVolume, 1, 0.5F) == 0 && CALL(other, GetTotalVolume, 1) == 0.5F);
  CHECK(CALL0(sound, Stop) == 0 && !CALL0(sound, IsPlaying));

  void* medium = CALL0(sound, GetObject);
  // Sharing gives the other Resource an object of its own, whereas attaching below gives it the
  // very same one.
  CHECK(CALL(other, ShareSound, sound) == 0 && CALL0(other, GetObject) != medium);
  // The address of a float is no sound medium and must be recognised as such.
  CHECK(CALL(other, AttachObject, &left, RTM_MEDIUM_SOUND, NULL) == RTM_FAILURE);
  CHECK(CALL(other, AttachObject, medium, RTM_MEDIUM_SOUND, NULL) == 0);
  // This Release belongs to the Resource table: it lets go of the medium, and the object itself
  // can still be used.
  CHECK(CALL0(sound, Release) == 0 && !CALL0(sound, GetObject));
  // The medium has to outlive the Resource that loaded it, as the other one still holds it and
  // plays it.
  CHECK(CALL0(other, GetObject) == medium && CALL(other, PlayFrom, 0, -1, 0, -1, 0) == 0);
  return RTM_SUCCESS;
}
