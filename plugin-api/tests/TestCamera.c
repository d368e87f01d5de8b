/* A camera library for the tests, written against TallricDevices.h alone: the test hands it the
   photo to give. */
#include "plugin-api/TallricDevices.h"

static const unsigned char *Photo;
static int PhotoSize;
static int *Closes;

int OpenVideo(void) { return 1; }
void CloseVideo(void)
{
    if (Closes)
        ++*Closes;
}

const unsigned char *GetPhoto(int *size)
{
    *size = PhotoSize;
    return Photo;
}

void TestCameraSetPhoto(const unsigned char *photo, int size)
{
    Photo = photo;
    PhotoSize = size;
}

/* Where CloseVideo counts, so the count outlives the library. */
void TestCameraCountClosesIn(int *counter) { Closes = counter; }
