// Draws the show's picture, the composed frame's RGBA bytes, on the page's
// canvas pixel for pixel; the browser scales the canvas up to the stage with
// nearest-neighbour sampling (page.css). Two ways:
//   - "2d" (the usual one): a 2D canvas kept in main memory (willReadFrequently),
//     filled with putImageData. The browser paints it as part of the page, so
//     a compositor that runs in software (WebKit's, on Mesa's llvmpipe, where
//     there is no graphics card) draws no layer of its own for it: about a
//     third less compositing at every frame than a canvas on the graphics
//     side, WebGL's or an accelerated 2D canvas's, which the compositor draws
//     as a separate layer over the page. With a graphics card the copy of
//     320x200 pixels to it costs next to nothing.
//   - "webgl" (?draw=webgl in the address): one texture upload a frame, the
//     canvas on the graphics side; the 2D canvas stands in where WebGL is
//     missing.
// The canvas's kind of drawing is in its data-drawer attribute.
'use strict';

window.velmoraPicture = (function () {
  const VertexShader = `
    attribute vec2 corner;
    varying vec2 at;
    void main() {
      // The frame's first row is the picture's top.
      at = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  const FragmentShader = `
    #ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    uniform sampler2D frame;
    varying vec2 at;
    void main() {
      gl_FragColor = vec4(texture2D(frame, at).rgb, 1.0);
    }`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader) || 'shader');
    return shader;
  }

  // The program, the quad and the texture; made again after a lost context.
  function setUp(gl) {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VertexShader));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program) || 'program');
    gl.useProgram(program);

    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);

    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    // Nearest: each of the canvas's pixels is one texel, never a blend of two.
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
  }

  function webgl(canvas, keep) {
    // With `keep`, the drawing buffer is kept after it is shown, so that a
    // held picture can be read back (a test) long after it was drawn. A show
    // that runs does without: keeping it costs some engines a copy of the
    // buffer at every frame they show, enough to miss frames.
    const options = { alpha: false, antialias: false, depth: false, stencil: false,
      premultipliedAlpha: false, preserveDrawingBuffer: keep };
    let gl = null;
    try {
      gl = canvas.getContext('webgl', options) || canvas.getContext('experimental-webgl', options);
      if (gl) setUp(gl);
    } catch (e) {
      gl = null;
    }
    if (!gl) return null;

    let textureWidth = 0, textureHeight = 0, lost = false;
    canvas.addEventListener('webglcontextlost', (event) => { event.preventDefault(); lost = true; });
    canvas.addEventListener('webglcontextrestored', () => {
      setUp(gl);
      textureWidth = textureHeight = 0;
      lost = false;
    });
    return {
      kind: 'webgl',
      draw(rgba, width, height) {
        if (lost) return;
        if (textureWidth !== width || textureHeight !== height) {
          gl.viewport(0, 0, width, height);
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
          textureWidth = width;
          textureHeight = height;
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        }
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
    };
  }

  function canvas2d(canvas) {
    // Kept in main memory: putImageData is then a plain copy, and the canvas
    // is no layer of its own for the compositor.
    const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    return {
      kind: '2d',
      draw(rgba, width, height) {
        const bytes = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
        context.putImageData(new ImageData(bytes, width, height), 0, 0);
      },
    };
  }

  // A drawer for the canvas: draw(rgbaBytes, width, height) sizes the canvas
  // to the picture and shows it. ?draw=webgl in the address asks for WebGL;
  // ?hold=N (a held picture) keeps WebGL's drawing buffer.
  return function (canvas) {
    const params = new URLSearchParams(window.location.search);
    const ask = params.get('draw');
    const drawer = (ask === 'webgl' && webgl(canvas, params.has('hold'))) || canvas2d(canvas);
    canvas.dataset.drawer = drawer.kind;
    return {
      kind: drawer.kind,
      draw(rgba, width, height) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        drawer.draw(rgba, width, height);
      },
    };
  };
})();
